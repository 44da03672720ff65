#!/usr/bin/env bash
# The reverse-proxy configuration of docs/server.md, tested: nginx with the site file and the
# proxy snippet of src/server/proxy (their ports, names and certificate made the test's own,
# on loopback, ports chosen free), in front of a WebSocket stand-in for the table server.
# Skipped (77) without nginx, openssl or Python's websockets.
# Usage: nginx_proxy.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
proxy=$source_dir/src/server/proxy
python=/usr/bin/python3
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx" ] || ! command -v openssl >/dev/null || ! "$python" -c 'import websockets' 2>/dev/null; then
  echo "skipped: needs nginx, openssl and python3-websockets"
  exit 77
fi

scratch=$(mktemp -d)
backend=
Cleanup() {
  [ -f "$scratch/nginx.pid" ] && kill "$(cat "$scratch/nginx.pid")" 2>/dev/null || true
  [ -n "$backend" ] && kill "$backend" 2>/dev/null || true
  rm -rf "$scratch"
}
trap Cleanup EXIT
chmod 755 "$scratch"
mkdir -m 777 "$scratch/tmp"

FreePort() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
tls=$(FreePort)
plain=$(FreePort)

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null

# The stand-in prints its port once it listens.
exec {out}< <(exec "$python" "$source_dir/tests/server/proxy/ws_backend.py")
backend=$!
read -r -u "$out" port

sed -e "s|127.0.0.1:8080|127.0.0.1:$port|" "$proxy/vondalix-proxy.conf" >"$scratch/vondalix-proxy.conf"
sed -e "s|listen 443 ssl http2;|listen 127.0.0.1:$tls ssl http2;|" \
    -e "s|listen 80;|listen 127.0.0.1:$plain;|" \
    -e '/listen \[::\]/d' \
    -e "s|vondalix.example.org|127.0.0.1|" \
    -e "s|/etc/letsencrypt/live/127.0.0.1/fullchain.pem|$scratch/cert.pem|" \
    -e "s|/etc/letsencrypt/live/127.0.0.1/privkey.pem|$scratch/key.pem|" \
    -e "s|/etc/nginx/snippets/vondalix-proxy.conf|$scratch/vondalix-proxy.conf|" \
    "$proxy/nginx-site.conf" >"$scratch/site.conf"
for wanted in "127.0.0.1:$tls ssl" "$scratch/cert.pem" "$scratch/key.pem" "$scratch/vondalix-proxy.conf"; do
  grep -qF "$wanted" "$scratch/site.conf" || { echo "FAIL: the site file no longer has $wanted"; exit 1; }
done
cat >"$scratch/nginx.conf" <<CONF
worker_processes 1;
pid $scratch/nginx.pid;
error_log $scratch/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $scratch/tmp/body;
  proxy_temp_path $scratch/tmp/proxy;
  fastcgi_temp_path $scratch/tmp/fastcgi;
  uwsgi_temp_path $scratch/tmp/uwsgi;
  scgi_temp_path $scratch/tmp/scgi;
  include $scratch/site.conf;
}
CONF
# Started as a daemon, nginx returns once its sockets listen.
if ! "$nginx" -q -p "$scratch" -c "$scratch/nginx.conf" -e "$scratch/error.log"; then
  cat "$scratch/error.log"
  echo "FAIL: nginx did not start"
  exit 1
fi
"$python" "$source_dir/tests/server/proxy/ws_client.py" "$tls" "$plain" "$scratch/cert.pem"
