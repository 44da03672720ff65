// What every browser test shares: the site served on localhost, Debian's chromium driven by
// playwright-core, and the page's test hook read from node.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const kSite = process.env.VONDALIX_SITE || path.join(__dirname, '..', '..', 'build-web', 'site');
const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves the site on a free port of localhost; resolves with { url, close }.
function serveSite(site = kSite) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://localhost:${server.address().port}/`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

// Debian's chromium, found on PATH; never a downloaded browser.
function chromiumPath() {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH');
}

function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page of the game. `timeScale` runs the game's clock faster (pauses, the computer's
// thinking); `colour` presets kwcolor.rdb so that the colour question is not asked.
async function openGame(context, url, { timeScale = 1, colour = 4, files = {} } = {}) {
  const page = await context.newPage();
  await page.addInitScript(({ timeScale, colour, files }) => {
    window.vondalixTimeScale = timeScale;
    if (sessionStorage.getItem('vondalix-test-seeded')) return;
    sessionStorage.setItem('vondalix-test-seeded', '1');
    if (colour !== null) {
      localStorage.setItem('vondalix/kwcolor.rdb', String.fromCharCode(colour & 255, colour >> 8));
    }
    for (const [name, bytes] of Object.entries(files)) {
      localStorage.setItem('vondalix/' + name, String.fromCharCode(...bytes));
    }
  }, { timeScale, colour, files });
  await page.goto(url);
  return page;
}

// Row `row` of the grid as text (code page 437 bytes as Latin-1), trailing blanks dropped.
async function rowText(page, row) {
  const bytes = await page.evaluate((r) => VondalixPage.test.rowBytes(r), row);
  return String.fromCharCode(...bytes).replace(/ +$/, '');
}

// Waits until row `row` satisfies `test` (a string it contains, or a RegExp).
async function waitForRow(page, row, test, timeout = 20000) {
  const pattern = typeof test === 'string' ? test : test.source;
  const flags = typeof test === 'string' ? null : test.flags;
  await page.waitForFunction(({ row, pattern, flags }) => {
    const bytes = VondalixPage.test.rowBytes(row);
    const text = String.fromCharCode(...bytes);
    return flags === null ? text.includes(pattern) : new RegExp(pattern, flags).test(text);
  }, { row, pattern, flags }, { timeout, polling: 20 });
}

// Waits until the game waits for a key with nothing typed ahead.
async function waitForKeyWait(page) {
  await page.waitForFunction(() => VondalixPage.test.waiting(), null, { polling: 20 });
}

async function files(page) { return page.evaluate(() => VondalixPage.test.files()); }

module.exports = { serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait, files, kSite };
