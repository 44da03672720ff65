// A static server for the browser build's site: node scripts/serve_site.js FOLDER [PORT].
// Also what the browser tests serve the site with (serveSite).
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves `site` on `port` of localhost (0: a free one); resolves with { url, close }.
function serveSite(site, port = 0) {
  const root = path.resolve(site);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    fs.createReadStream(file).pipe(response);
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
