'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const serve = require('../../scripts/serve_site');
const { serveSite, launch, openGame, waitForRow, scratchFolder, kSite } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

test('the server sends every file of the site gzip-compressed to a browser that takes it', async () => {
  for (const name of fs.readdirSync(kSite)) {
    const bytes = fs.readFileSync(path.join(kSite, name));
    const zipped = await get(site.url + name, { 'Accept-Encoding': 'gzip, deflate' });
    const plain = await get(site.url + name);
    assert.equal(plain.headers['content-encoding'], undefined, name);
    assert.deepEqual(plain.body, bytes, name);
    if (name.endsWith('.png')) {
      assert.equal(zipped.headers['content-encoding'], undefined, `${name} is compressed already`);
      continue;
    }
    assert.equal(zipped.headers['content-encoding'], 'gzip', name);
    assert.deepEqual(zlib.gunzipSync(zipped.body), bytes, name);
  }
});

test('"Loading…" shows until the title is drawn', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/vondalix.wasm', async (route) => { await held; await route.continue(); });
  await page.goto(site.url);
  const loading = page.locator('#loading');
  assert.equal(await loading.isVisible(), true);
  assert.equal(await loading.textContent(), 'Loading…');
  release();
  await waitForRow(page, 13, 'Press any key to continue');
  assert.equal(await loading.isVisible(), false);
  await context.close();
});

test('the program loads where a server sends its code with another type than application/wasm', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route('**/vondalix.wasm', (route) => route.fulfill({
    path: path.join(kSite, 'vondalix.wasm'), contentType: 'application/octet-stream' }));
  await page.goto(site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  await context.close();
});

// The PNG's width and height, from its header.
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

test('the page has a manifest with its icons, a favicon, a hidden heading and a dark colour scheme', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  const manifestUrl = new URL(await page.getAttribute('link[rel="manifest"]', 'href'), site.url);
  const manifest = JSON.parse((await get(manifestUrl.href)).body);
  assert.equal(manifest.name, 'Vondalix');
  assert.equal(manifest.start_url, './');
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
  const sizes = new Set();
  for (const icon of manifest.icons) {
    const [width, height] = pngSize((await get(new URL(icon.src, manifestUrl).href)).body);
    assert.equal(icon.sizes, `${width}x${height}`, icon.src);
    sizes.add(width);
  }
  assert.ok(sizes.has(192) && sizes.has(512), 'the sizes a home screen asks for');
  const favicon = await get(new URL(await page.getAttribute('link[rel="icon"]', 'href'), site.url).href);
  assert.equal(favicon.body.subarray(1, 4).toString(), 'PNG');

  const heading = await page.evaluate(() => {
    const h1 = document.querySelector('h1');
    const box = h1.getBoundingClientRect();
    return { text: h1.textContent, area: box.width * box.height };
  });
  assert.deepEqual(heading, { text: 'Vondalix', area: 1 });
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');
  await context.close();
});

const kTitle = 'Press any key to continue';

test('after a first visit the game reloads and plays offline, files included', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: null });
  await waitForRow(page, 13, kTitle);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.setOffline(true);
  await page.reload();
  await waitForRow(page, 13, kTitle);
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'Do you have a color monitor?');
  await page.keyboard.press('y');
  await waitForRow(page, 16, 'New game');
  assert.deepEqual(await page.evaluate(() => VondalixPage.test.files()), { 'kwcolor.rdb': [4, 0] });
  await context.close();
});

test('a new version of the site takes over at the next visit', async () => {
  const folder = scratchFolder();
  for (const name of fs.readdirSync(kSite)) fs.copyFileSync(path.join(kSite, name), path.join(folder, name));
  const copy = await serve.serveSite(folder);
  const context = await browser.newContext();
  const page = await openGame(context, copy.url);
  await page.addInitScript(() => {
    window.vondalixControllers = navigator.serviceWorker.controller ? 1 : 0;
    navigator.serviceWorker.addEventListener('controllerchange', () => { ++window.vondalixControllers; });
  });
  await waitForRow(page, 13, kTitle);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const version = () => page.evaluate(() => caches.keys());

  // The next version: a page that says so, and a service worker of its own.
  const marker = '<meta name="vondalix-test" content="next">';
  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  fs.writeFileSync(path.join(folder, 'index.html'), html.replace('<title>', `${marker}<title>`));
  const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
  const [old] = await version();
  const next = old.replace(/vondalix-/, 'vondalix-next');
  fs.writeFileSync(path.join(folder, 'sw.js'), worker.replaceAll(old.slice('vondalix-'.length), next.slice('vondalix-'.length)));
  const marked = () => page.evaluate(() => document.querySelector('meta[name="vondalix-test"]') !== null);

  await page.reload();
  await waitForRow(page, 13, kTitle);
  assert.equal(await marked(), false, 'this visit is still the version it started with');
  // The new version is found, and takes over once this page has all its files.
  await page.waitForFunction(() => navigator.serviceWorker.controller && navigator.serviceWorker.controller.state === 'activated' &&
                                    window.vondalixControllers > 1, null, { polling: 50 });
  assert.deepEqual(await version(), [next]);
  await page.reload();
  await waitForRow(page, 13, kTitle);
  assert.equal(await marked(), true, 'the next visit is the new version');
  await context.close();
  await copy.close();
});

test('Play again, once the program has ended, starts it anew from the title', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, kTitle);
  assert.equal(await page.isVisible('#play-again'), false);
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await page.keyboard.press('q');
  await page.waitForSelector('#play-again', { state: 'visible' });
  await page.evaluate(() => { window.vondalixBefore = true; });
  await page.click('#play-again');
  await waitForRow(page, 13, kTitle);
  assert.equal(await page.evaluate(() => window.vondalixBefore), undefined, 'a new start of the page');
  assert.equal(await page.isVisible('#play-again'), false);
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await context.close();
});

test('Full screen fills the screen and leaves it, and says which it does', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, kTitle);
  const state = () => page.evaluate(() => ({
    full: document.fullscreenElement === document.documentElement,
    pressed: document.getElementById('fullscreen').getAttribute('aria-pressed'),
    focus: document.activeElement.id,
  }));
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true');
  assert.deepEqual(await state(), { full: true, pressed: 'true', focus: 'screen' });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'false');
  assert.deepEqual(await state(), { full: false, pressed: 'false', focus: 'screen' });
  await context.close();
});

test('the table server\'s scripts are fetched only at a table\'s, a replay\'s or a table server\'s address', async () => {
  const kScripts = ['lobby.js', 'table.js', 'replay.js'];
  const cases = [
    { address: '', server: false, loads: false },
    { address: '', server: true, loads: true },
    { address: '?table=nothing', server: false, loads: true },
    { address: '?replay=nothing', server: false, loads: true },
    { address: '?recordings', server: false, loads: true },
  ];
  for (const { address, server, loads } of cases) {
    const what = `${address || 'the game'}${server ? ' from a table server' : ''}`;
    const context = await browser.newContext();
    const page = await context.newPage();
    const fetched = [];
    page.on('request', (request) => {
      const name = new URL(request.url()).pathname.slice(1);
      if (kScripts.includes(name) && request.serviceWorker() === null) fetched.push(name);
    });
    if (server) {
      await page.route('**/api/server', (route) => route.fulfill({
        contentType: 'application/json', body: '{"t":"server"}' }));
    }
    const asked = loads ? null : page.waitForResponse('**/api/server');
    await page.goto(site.url + address);
    if (loads) {
      await page.waitForFunction(() => [typeof VondalixLobby, typeof VondalixTable, typeof VondalixReplay]
        .every((type) => type === 'object'));
      assert.deepEqual(fetched, kScripts, what);
      if (server) await page.waitForSelector('#host-table', { state: 'visible' });
    } else {
      await asked;
      await waitForRow(page, 13, kTitle);
      // Some tasks on, the game still has none of them.
      await page.keyboard.press(' ');
      await waitForRow(page, 16, 'Do you have a color monitor?');
      assert.deepEqual(fetched, [], what);
      assert.equal(await page.evaluate(() => typeof VondalixTable), 'undefined', what);
    }
    await context.close();
  }
});
