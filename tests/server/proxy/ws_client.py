"""Through the proxy's TLS port: the WebSocket upgrade, the forwarded headers, an echo, a
page; and the plain port's redirect. Exits non-zero with what went wrong."""
import asyncio
import http.client
import json
import ssl
import sys
import urllib.request

import websockets

tls_port, plain_port, certificate = sys.argv[1], sys.argv[2], sys.argv[3]
context = ssl.create_default_context(cafile=certificate)


def check(condition, what):
    if not condition:
        sys.exit("FAIL: " + what)


async def main():
    # A client's own X-Forwarded-For must not reach the server.
    async with websockets.connect(f"wss://127.0.0.1:{tls_port}/ws", ssl=context,
                                  extra_headers={"X-Forwarded-For": "203.0.113.66"}) as socket:
        hello = json.loads(await socket.recv())
        check(hello["forwardedFor"] == ["127.0.0.1"], f"forwarded for {hello['forwardedFor']}")
        check(hello["proto"] == "https", f"forwarded scheme {hello['proto']}")
        check(hello["host"] == "127.0.0.1", f"host {hello['host']}")
        check(hello["path"] == "/ws", f"path {hello['path']}")
        for key in ["k 1", "k \u2550"]:
            await socket.send(key)
            check(await socket.recv() == key, "no echo of " + key)
    page = urllib.request.urlopen(f"https://127.0.0.1:{tls_port}/page", context=context).read()
    check(page == b"page https", f"page {page!r}")
    plain = http.client.HTTPConnection("127.0.0.1", int(plain_port))
    plain.request("GET", "/page")
    answer = plain.getresponse()
    check(answer.status == 301, f"plain port answered {answer.status}")
    check(answer.getheader("Location", "").startswith("https://"), "no redirect to https")


asyncio.run(main())
print("ok   nginx passes the page and the WebSocket on, over TLS, with the client's address")
