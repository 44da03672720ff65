// The table's panel (its status line and the host's links) between the grid and the bar: the
// grid is fitted to the room the panel leaves, whenever the panel changes size, so that it
// never covers the links, in a window of each size; and a refused link's way back.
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
