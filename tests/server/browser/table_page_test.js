// The page at a table: a game of three seats, each in its own chromium page, with a watcher's
// page beside them; every page is joined by its own link, and at every prompt all four show
// the same grid at the same version.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, numberAt } = require('../../web/support');
const { startServer, stopServer, openPage, grid, whose } = require('./table_support');

let table;
let address;
let browser;
before(async () => {
  table = await startServer();
  ({ address } = table);
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(table);
});

const open = (url) => openPage(browser, url);
const status = (page) => page.evaluate(() => VondalixTable.test.status());
const version = (page) => page.evaluate(() => VondalixTable.test.version());

test('three seats in their own pages and a watcher play a game to the Hall of Fame', async () => {
  // The local page offers a table; hosting one takes the host to it, with its links.
  const host = await open(address);
  await host.click('#host-table');
  await host.waitForFunction(() => VondalixTable.test.links().length === 7);
  const links = await host.evaluate(() => VondalixTable.test.links());
  assert.deepEqual(links.map((link) => link.label),
                   ['Host', 'Watch', 'Seat 2', 'Seat 3', 'Seat 4', 'Seat 5', 'Seat 6']);
  const link = (label) => links.find((entry) => entry.label === label).address;
  assert.equal(await host.evaluate(() => window.location.href), link('Host'));

  const watcher = await open(link('Watch'));
  const bob = await open(link('Seat 2'));
  const cy = await open(link('Seat 3'));
  for (const [page, place] of [[host, 'host'], [watcher, 'watcher'], [bob, 'seat'], [cy, 'seat']]) {
    await page.waitForFunction((p) => VondalixTable.test.place() === p, place);
  }
  await watcher.waitForFunction(() => VondalixTable.test.status().includes('3 watching') ||
                                      VondalixTable.test.status().includes('1 watching'));

  const people = { 'the host': host, Ann: host, 'seat 2': bob, Bob: bob, 'seat 3': cy, Cy: cy };
  const names = { 'the host': 'Ann', 'seat 2': 'Bob', 'seat 3': 'Cy' };
  const seen = {};
  let handled = 0;
  for (let step = 0; step < 5000; ++step) {
    const handle = await watcher.waitForFunction((after) => {
      if (VondalixTable.test.over()) return { over: true };
      const count = VondalixTable.test.statuses();
      const text = VondalixTable.test.status();
      return count > after && / to /.test(text) ? { count, text } : null;
    }, handled, { polling: 10, timeout: 60000 });
    const state = await handle.jsonValue();
    if (state.over) break;
    handled = state.count;
    const prompt = whose(state.text);
    assert.ok(prompt, state.text);
    // The same grid in every view at the watcher's version.
    const at = await version(watcher);
    const expected = await grid(watcher);
    for (const page of [host, bob, cy]) {
      await page.waitForFunction((v) => VondalixTable.test.version() >= v, at, { polling: 10 });
      assert.equal(await version(page), at);
      assert.deepEqual(await grid(page), expected, `the views differ at version ${at}`);
    }
    seen[prompt.verb] = (seen[prompt.verb] || 0) + 1;
    const page = people[prompt.who];
    assert.ok(page, `nobody plays ${prompt.who}`);
    const press = async (text) => {
      for (const ch of text) await page.keyboard.press(ch === '\r' ? 'Enter' : ch);
    };
    switch (prompt.verb) {
      case 'press a key': await press(' '); break;
      case 'answer the colour question': await press('y'); break;
      case 'choose from the menu': await press('N'); break;
      case 'give the number of players': await press('3'); break;
      case 'give the starting amount': await press('10\r'); break;
      case 'give a name': await press(`${names[prompt.who]}\r`); break;
      case 'roll': await press('r'); break;
      case 'choose a die': {
        const row = String.fromCharCode(...await page.evaluate(() => VondalixPage.test.rowBytes(20)));
        const die = [6, 18, 28, 40, 51].map((c) => row[c - 1]).find((ch) => ch >= '1' && ch <= '6' && ch !== '3');
        await press(die);
        break;
      }
      case 'answer the loan question': await press('n'); break;
      case 'set the new ante': {
        let money = 0;
        for (let row = 7; row <= 9; ++row) {
          const text = String.fromCharCode(...await page.evaluate((r) => VondalixPage.test.rowBytes(r), row));
          if (text.slice(2).startsWith(`${prompt.who} `)) money = await numberAt(page, row, 22);
        }
        await press(`${money}\r`);
        break;
      }
      case 'answer Play Again': await press('n'); break;
      default: assert.fail(`unexpected prompt: ${state.text}`);
    }
  }
  for (const page of [host, watcher, bob, cy]) {
    await page.waitForFunction(() => VondalixTable.test.over());
    assert.match(await status(page), /This table has ended/);
    // And the way back to the server's page, where a new table is hosted.
    assert.equal(await page.getAttribute('#table-back', 'href'), '/');
  }
  assert.ok(seen.roll > 3 && seen['answer Play Again'] === 1, JSON.stringify(seen));
  assert.ok(fs.statSync(path.join(table.data, 'kwfame.rdb')).size > 0);
});
