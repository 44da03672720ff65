'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, waitForRow, type } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('storage blocked: the game plays and says so once', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', {
      get() { throw new DOMException('The user denied storage', 'SecurityError'); },
    });
  });
  await page.goto(site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'Do you have a color monitor?');
  await page.keyboard.press('y');
  await waitForRow(page, 16, 'New game');
  // A game saved and continued in the same visit: every write and read goes on working.
  await type(page, 'N2');
  await type(page, '10\r');
  await type(page, 'Ann\r');
  await type(page, 'Bob\r');
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  await page.keyboard.press('Escape');
  await waitForRow(page, 16, 'Save game (Y/N)?');
  await page.keyboard.press('y');
  await waitForRow(page, 20, 'GAME OVER.');
  assert.equal(await page.evaluate(() => Object.keys(VondalixPage.test.files()).sort().join()),
               'display.rdb,kwcolor.rdb');
  const notices = await page.$$eval('#notices div', (lines) => lines.map((line) => line.textContent));
  const told = notices.filter((line) => /nothing will be kept/.test(line));
  assert.equal(told.length, 1, JSON.stringify(notices));
  await context.close();
});
