// The table's panel (its status line and the host's links) between the grid and the bar: the
// grid is fitted to the room the panel leaves, whenever the panel changes size, so that it
// never covers the links, in a window of each size; a refused link's way back; and the lobby's
// panel clear of the bar's buttons at each layout.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('../../web/support');
const { startServer, stopServer } = require('./table_support');

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(server);
});

// Each case: the window, and the panel's links are all shown, with the grid above them.
const kWindows = [
  { width: 1000, height: 700 },
  { width: 1280, height: 900 },
  { width: 700, height: 600 },  // the links wrap to more rows
];

for (const viewport of kWindows) {
  test(`the host's links at ${viewport.width}x${viewport.height} stay below the grid`, async () => {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(server.address);
    await page.click('#host-table');
    await page.waitForFunction(() => VondalixTable.test.links().length === 7);
    // Fitted again once the links are in: the grid's rows end above the panel's top.
    await page.waitForFunction(() => {
      const rows = document.getElementById('grid').getBoundingClientRect();
      return rows.bottom <= document.getElementById('table-panel').getBoundingClientRect().top + 0.5;
    });
    // And nothing of the grid lies over the status line or any link.
    const covered = await page.evaluate(() => {
      const hidden = [];
      for (const element of [document.getElementById('table-status'),
                             ...document.querySelectorAll('#table-links input')]) {
        const box = element.getBoundingClientRect();
        const top = document.elementFromPoint(box.left + 4, box.top + box.height / 2);
        if (top !== element && !element.contains(top)) hidden.push(element.id || element.value);
      }
      return hidden;
    });
    assert.deepEqual(covered, []);
    await context.close();
  });
}

test('a link the server does not know leads back to the lobby, which hosts a table', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.address}?table=${'0'.repeat(32)}`);
  await page.waitForFunction(() => VondalixTable.test.over());
  assert.match(await page.evaluate(() => VondalixTable.test.status()), /not known here/);
  await page.click('#table-back');
  await page.waitForSelector('#host-table');
  assert.equal(new URL(page.url()).search, '');
  await context.close();
});

// The lobby's panel opens clear of the bar's buttons at each of the page's layouts: a desktop
// window, a phone on its side (the bar folded under its menu button, at the top) and upright.
for (const { label, viewport, fold } of [
  { label: 'a desktop window', viewport: { width: 1000, height: 700 }, fold: false },
  { label: 'a phone on its side', viewport: { width: 844, height: 390 }, fold: true },
  { label: 'a phone upright', viewport: { width: 390, height: 844 }, fold: false },
]) {
  test(`the lobby's panel leaves the bar's buttons clear in ${label}`, async () => {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(server.address);
    await page.waitForSelector('#lobby summary', { state: 'attached' });
    if (fold) await page.click('#menu');
    await page.click('#lobby summary');
    await page.waitForSelector('#lobby-login');
    const overlaps = await page.evaluate(() => {
      const panel = document.querySelector('#lobby > div').getBoundingClientRect();
      const covered = [];
      for (const button of document.querySelectorAll('#bar button, #bar summary')) {
        if (button.closest('#lobby > div')) continue;
        const box = button.getBoundingClientRect();
        if (box.width === 0) continue;
        const apart = box.bottom <= panel.top + 0.5 || box.top >= panel.bottom - 0.5 ||
                      box.right <= panel.left + 0.5 || box.left >= panel.right - 0.5;
        if (!apart) covered.push(button.id || button.textContent);
      }
      return { covered, height: panel.height };
    });
    assert.deepEqual(overlaps.covered, []);
    assert.ok(overlaps.height > 0);
    await context.close();
  });
}
