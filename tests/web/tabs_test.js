'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serveSite, launch, openGame, waitForRow, type, playComputerGame, files, numberAt, rowText,
} = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('two tabs finishing games at once keep both Hall of Fame entries', async () => {
  const context = await browser.newContext();
  const tabs = [];
  for (const name of ['Amy', 'Ben']) {
    const page = await openGame(context, site.url, { timeScale: 40 });
    await waitForRow(page, 13, 'Press any key to continue');
    await page.keyboard.press(' ');
    await waitForRow(page, 16, 'New game');
    await page.keyboard.press('p');
    await waitForRow(page, 6, 'And your name is ? ');
    await type(page, `${name}\r`);
    tabs.push({ page, name });
  }
  await Promise.all(tabs.map(({ page, name }) => playComputerGame(page, assert, { name })));
  const results = [];
  for (const { page } of tabs) {
    const line = await rowText(page, 16);
    results.push({ winner: line.slice(0, line.indexOf(' wins the game!')), round: (await numberAt(page, 4, 11)) + 1 });
  }
  // Both answer at once: each tab's update runs under the shared lock.
  await Promise.all(tabs.map(({ page }) => page.keyboard.press('n')));
  // Each program ends once its table is written and shown.
  await Promise.all(tabs.map(({ page }) => page.waitForFunction(
    () => document.getElementById('notices').textContent.includes('The game has ended'))));
  const table = (await files(tabs[0].page))['kwfame.rdb'];
  assert.equal(table.length, 26);
  const entries = [0, 13].map((at) => ({
    winner: String.fromCharCode(...table.slice(at + 4, at + 13)).trimEnd(),
    round: table[at] | (table[at + 1] << 8),
  }));
  const key = (e) => `${e.winner} ${e.round}`;
  assert.deepEqual(entries.map(key).sort(), results.map(key).sort());
  await context.close();
});
