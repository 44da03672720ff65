'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, waitForRow, type, rowText } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('storage blocked: the game plays, a save says it failed, and the page says why once', async () => {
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
  // A game quit and saved: the save fails as on a full disk, and the game says so.
  await type(page, 'N2');
  await type(page, '10\r');
  await type(page, 'Ann\r');
  await type(page, 'Bob\r');
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  await page.keyboard.press('Escape');
  await waitForRow(page, 16, 'Save game (Y/N)?');
  await page.keyboard.press('y');
  await waitForRow(page, 16, "Game NOT saved: the browser's storage refused the write");
  await page.keyboard.press(' ');
  await waitForRow(page, 20, 'GAME OVER.');
  const notices = await page.$$eval('#notices div', (lines) => lines.map((line) => line.textContent));
  const told = notices.filter((line) => /will not be kept/.test(line));
  assert.equal(told.length, 1, JSON.stringify(notices));
  await context.close();
});

// localStorage that takes the seeded files, then refuses every write as a full storage does.
async function fullStorage(page, files = {}) {
  await page.addInitScript((files) => {
    for (const [name, bytes] of Object.entries(files)) {
      localStorage.setItem('vondalix/' + name, String.fromCharCode(...bytes));
    }
    Storage.prototype.setItem = function setItem() {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  }, files);
}

const notices = (page) => page.$$eval('#notices div', (lines) => lines.map((line) => line.textContent));

test('a full storage is told at start, at the colour answer, at a save and at the Hall of Fame', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  // Bob, with 1 dollar and nothing in the bank, is out as soon as the game is continued.
  const decided = [...Buffer.from('N\x05\x00\x00\x00\x05\x00\x02\x00Ann      \x32\x00Bob      \x01\x00' +
                                 '         \x00\x00'.repeat(4), 'latin1')];
  await fullStorage(page, { 'display.rdb': decided });
  await page.goto(site.url);
  await page.waitForFunction(() => document.getElementById('notices').textContent.includes('QuotaExceededError'));
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'Do you have a color monitor?');
  await page.keyboard.press('y');
  await page.waitForFunction(() => document.getElementById('notices').textContent.includes('the colour answer could not be stored'));
  await waitForRow(page, 16, 'New game');
  // Continued (removing a value is still allowed), decided, and its table cannot be stored.
  await page.keyboard.press('c');
  await waitForRow(page, 22, 'Play Again (Y/N)?');
  await page.keyboard.press('n');
  await waitForRow(page, 11, "Hall of Fame not saved: the browser's storage is full");
  assert.equal(await rowText(page, 5), 'Ann         5         2', 'the table still shows the game');
  const told = (await notices(page)).filter((line) => /will not be kept/.test(line));
  assert.equal(told.length, 1, 'the reason said once');
  await context.close();

  const saving = await browser.newContext();
  const second = await saving.newPage();
  await fullStorage(second, { 'kwcolor.rdb': [4, 0] });
  await second.goto(site.url);
  await waitForRow(second, 13, 'Press any key to continue');
  await second.keyboard.press(' ');
  await waitForRow(second, 16, 'New game');
  await type(second, 'N2');
  await type(second, '10\r');
  await type(second, 'Ann\r');
  await type(second, 'Bob\r');
  await waitForRow(second, 16, 'Ann ! Press ANY KEY to roll dice.');
  await second.keyboard.press('Escape');
  await waitForRow(second, 16, 'Save game (Y/N)?');
  await second.keyboard.press('y');
  await waitForRow(second, 16, "Game NOT saved: the browser's storage is full");
  await saving.close();
});

test('a stored value of 3 MB is refused as the terminal refuses a file over 1 MB', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const decided = [...Buffer.from('N\x05\x00\x00\x00\x05\x00\x02\x00Ann      \x32\x00Bob      \x01\x00' +
                                 '         \x00\x00'.repeat(4), 'latin1')];
  await page.addInitScript((decided) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('vondalix/kwcolor.rdb', '\x04\x00');
    localStorage.setItem('vondalix/display.rdb', String.fromCharCode(...decided));
    localStorage.setItem('vondalix/kwfame.rdb', 'x'.repeat(3 << 20));
  }, decided);
  const aborted = [];
  page.on('pageerror', (error) => aborted.push(error.message));
  await page.goto(site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await page.keyboard.press('c');
  await waitForRow(page, 22, 'Play Again (Y/N)?');
  await page.keyboard.press('n');
  await waitForRow(page, 11, 'Hall of Fame not saved: File too large; it is left alone');
  assert.equal(await rowText(page, 5), 'Ann         5         2');
  assert.equal(await page.evaluate(() => localStorage.getItem('vondalix/kwfame.rdb').length), 3 << 20);
  assert.deepEqual(aborted, []);
  assert.ok(!(await notices(page)).some((line) => /stopped on an error/.test(line)));
  await context.close();
});
