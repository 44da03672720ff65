// A static server for the browser build's site: node scripts/serve_site.js FOLDER [PORT].
// Also what the browser tests serve the site with (serveSite).
//
// It sends each file gzip-compressed to a browser that accepts it, as a real server of the site
// should. A real server should also: send the files compressed ahead of time (gzip -9 or
// Brotli, e.g. nginx's gzip_static), the .wasm included, with the type application/wasm so that
// it compiles while it streams in; send every file with "Cache-Control: no-cache" and an ETag
// (the files' names carry no version, so a browser must ask whether a file changed; sw.js above
// all, or a new version would never be found); and serve over HTTPS, without which a browser
// starts no service worker and the site neither installs nor plays offline.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};
const kStored = new Set(['.png']);  // compressed already

// Serves `site` on `port` of localhost (0: a free one); resolves with { url, close }.
function serveSite(site, port = 0) {
  const root = path.resolve(site);
  const compressed = new Map();  // file -> { mtimeMs, bytes }
  const gzipped = (file, stat) => {
    const kept = compressed.get(file);
    if (kept && kept.mtimeMs === stat.mtimeMs && kept.size === stat.size) return kept.bytes;
    const bytes = zlib.gzipSync(fs.readFileSync(file), { level: 9 });
    compressed.set(file, { mtimeMs: stat.mtimeMs, size: stat.size, bytes });
    return bytes;
  };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const stat = fs.statSync(file);
    const headers = {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'Vary': 'Accept-Encoding',
    };
    const accepts = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    if (accepts && !kStored.has(path.extname(file))) {
      const bytes = gzipped(file, stat);
      response.writeHead(200, { ...headers, 'Content-Encoding': 'gzip', 'Content-Length': bytes.length });
      response.end(request.method === 'HEAD' ? undefined : bytes);
      return;
    }
    response.writeHead(200, { ...headers, 'Content-Length': stat.size });
    if (request.method === 'HEAD') response.end(); else fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://localhost:${server.address().port}/`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

module.exports = { serveSite };

if (require.main === module) {
  const [site, port = '8080'] = process.argv.slice(2);
  serveSite(site, Number(port)).then(({ url }) => {
    console.log(`Vondalix is served at ${url} (Ctrl-C stops it)`);
  }, (error) => {
    console.error(`vondalix: cannot serve on port ${port}: ${error.message}`);
    process.exit(1);
  });
}
