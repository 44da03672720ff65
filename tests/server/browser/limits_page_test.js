// The server's limits as the page shows them: each refusal is the limit's own line, among the
// page's notices, and a refused join is not tried again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('../../web/support');
const { startServer, stopServer, openPage } = require('./table_support');

let table;
let browser;
before(async () => {
  table = await startServer(() => {}, ['--table-rate-per-address', '1/600',
                                       '--max-watchers-per-table', '1']);
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(table);
});

const notices = (page) => page.evaluate(() => document.getElementById('notices').textContent);

test('a table beyond the rate and a watcher beyond the cap are told why', async () => {
  const host = await openPage(browser, table.address);
  await host.click('#host-table');
  await host.waitForFunction(() => VondalixTable.test.links().length === 7);
  const links = await host.evaluate(() => VondalixTable.test.links());
  const watch = links.find((link) => link.label === 'Watch').address;

  // A second table from the same address, within ten minutes.
  const other = await openPage(browser, table.address);
  await other.click('#host-table');
  await other.waitForFunction(() => document.getElementById('notices').textContent
    .includes('Too many new tables from your address; try again in 10 minutes.'));

  const watcher = await openPage(browser, watch);
  await watcher.waitForFunction(() => VondalixTable.test.place() === 'watcher');
  const second = await openPage(browser, watch);
  await second.waitForFunction(() => VondalixTable.test.over());
  assert.match(await notices(second),
               /No more watchers for this table \(1 at most\); try again later\./);
  assert.equal(await second.evaluate(() => VondalixTable.test.place()), '');
});
