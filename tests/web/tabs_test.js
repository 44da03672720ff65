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

// A saved game of two seats whose second has 1 dollar and nothing in the bank to borrow: the
// first has won as soon as the game is continued, in round 5.
function decided(winner) {
  const name = (winner + ' '.repeat(9)).slice(0, 9);
  return [...Buffer.from(`N\x05\x00\x00\x00\x05\x00\x02\x00${name}\x32\x00Bob      \x01\x00` +
                         '         \x00\x00'.repeat(4), 'latin1')];
}
const kCy = decided('Cy');

// Continues the saved game, which is decided at once: the tab waits at Play Again.
async function toPlayAgain(page) {
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await page.keyboard.press('c');
  await waitForRow(page, 22, 'Play Again (Y/N)?');
}

function visibility(page, state) {
  return page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

// The Hall of Fame's names, best first.
async function tableNames(page) {
  const table = (await files(page))['kwfame.rdb'] || [];
  const names = [];
  for (let at = 0; at + 13 <= table.length; at += 13) {
    names.push(String.fromCharCode(...table.slice(at + 4, at + 13)).trimEnd());
  }
  return names.sort();
}

const pendingKeys = async (page) => Object.keys(await page.evaluate(() => VondalixPage.test.kept()))
  .filter((key) => key.startsWith('pending/'));

test('a tab closed at Play Again leaves its result pending, never a stale table', async () => {
  const context = await browser.newContext();
  const a = await openGame(context, site.url, { timeScale: 40, files: { 'display.rdb': decided('Ann') } });
  await toPlayAgain(a);
  // Meanwhile another tab finishes a game and enters Cy.
  const b = await openGame(context, site.url, { timeScale: 40, files: { 'display.rdb': kCy } });
  await toPlayAgain(b);
  await b.keyboard.press('n');
  await waitForRow(b, 5, 'Cy');
  await b.waitForFunction(() => document.getElementById('notices').textContent.includes('The game has ended'));
  await a.close({ runBeforeUnload: true });
  assert.deepEqual(await tableNames(b), ['Cy'], 'Cy stays: no table from before was written');
  assert.equal((await pendingKeys(b)).length, 1, 'Ann is pending');
  // The next start of the page, in any tab, enters it, and only once.
  const c = await openGame(context, site.url, { timeScale: 40 });
  await waitForRow(c, 13, 'Press any key to continue');
  await c.waitForFunction(() => Object.keys(VondalixPage.test.kept()).every((k) => !k.startsWith('pending/')));
  assert.deepEqual(await tableNames(c), ['Ann', 'Cy']);
  await context.close();
});

test('a tab hidden at Play Again whose result another tab entered does not enter it again', async () => {
  const context = await browser.newContext();
  const a = await openGame(context, site.url, { timeScale: 40, files: { 'display.rdb': decided('Ann') } });
  await toPlayAgain(a);
  await visibility(a, 'hidden');
  // Another tab starts, enters Ann's pending result, and finishes its own game.
  const b = await openGame(context, site.url, { timeScale: 40, files: { 'display.rdb': kCy } });
  await toPlayAgain(b);
  assert.deepEqual(await tableNames(b), ['Ann'], 'entered at the start of the other tab');
  await b.keyboard.press('n');
  await waitForRow(b, 6, 'Cy');
  // The first tab comes back and answers N: its table shows both, with Ann once.
  await visibility(a, 'visible');
  await a.keyboard.press('n');
  await waitForRow(a, 6, ' ');
  await a.waitForFunction(() => document.getElementById('notices').textContent.includes('The game has ended'));
  assert.deepEqual(await tableNames(a), ['Ann', 'Cy']);
  assert.deepEqual(await pendingKeys(a), []);
  await context.close();
});

test('C in another tab continues the saved game, not a hidden tab\'s game', async () => {
  const context = await browser.newContext();
  const saved = decided('Old');
  saved[29] = 20;  // Bob has 20 dollars: the saved game goes on when continued
  const a = await openGame(context, site.url, { timeScale: 20, files: { 'display.rdb': saved } });
  await waitForRow(a, 13, 'Press any key to continue');
  await a.keyboard.press(' ');
  await waitForRow(a, 16, 'New game');
  await a.keyboard.press('p');
  await waitForRow(a, 6, 'And your name is ? ');
  await type(a, 'Zed\r');
  await waitForRow(a, 4, 'ROUND #');
  await visibility(a, 'hidden');
  const b = await openGame(context, site.url, { timeScale: 20, colour: 4 });
  await waitForRow(b, 13, 'Press any key to continue');
  await b.keyboard.press(' ');
  await waitForRow(b, 16, 'New game');
  await b.keyboard.press('c');
  await waitForRow(b, 16, 'Old ! Press ANY KEY to roll dice.');
  assert.equal((await rowText(b, 7)).slice(2, 11).trim(), 'Old');
  const kept = Object.keys(await b.evaluate(() => VondalixPage.test.kept()));
  assert.ok(kept.some((key) => key.startsWith('hidden/')), 'the hidden tab\'s game is still kept aside');
  await context.close();
});

test('a game orphaned by a discarded tab becomes the saved game, or the newer of two stays', async () => {
  const stamp = (ms) => [...Buffer.from(String(ms), 'latin1')];
  const orphan = decided('Orphan');
  const older = decided('Older');
  const cases = [
    { label: 'no saved game', files: {}, saved: 'Orphan', notice: null },
    { label: 'an older saved game', files: { 'display.rdb': older, 'saved-at': stamp(1000) },
      saved: 'Orphan', notice: /saved game of Older and Bob was dropped/ },
    { label: 'a newer saved game', files: { 'display.rdb': older, 'saved-at': stamp(9e12) },
      saved: 'Older', notice: /game of Orphan and Bob, left in a tab that closed, was dropped/ },
  ];
  for (const c of cases) {
    const context = await browser.newContext();
    const page = await openGame(context, site.url, {
      files: { ...c.files, 'hidden/gone-tab': orphan, 'hidden-at/gone-tab': stamp(5000) },
    });
    await waitForRow(page, 13, 'Press any key to continue');
    const saved = (await files(page))['display.rdb'];
    assert.equal(String.fromCharCode(...saved.slice(9, 18)).trimEnd(), c.saved, c.label);
    assert.deepEqual(Object.keys(await page.evaluate(() => VondalixPage.test.kept()))
      .filter((key) => key.startsWith('hidden')), [], c.label);
    const notices = await page.textContent('#notices');
    if (c.notice) assert.match(notices, c.notice, c.label);
    else assert.doesNotMatch(notices, /dropped/, c.label);
    await context.close();
  }
});

test('a page left in the second after Play Again keeps its result, entered once', async () => {
  for (const answer of ['y', 'n']) {
    for (const after of [0, 300, 900]) {
      const label = `${answer} then ${after} ms`;
      const context = await browser.newContext();
      const a = await openGame(context, site.url, { files: { 'display.rdb': decided('Ann') } });
      await toPlayAgain(a);
      await a.keyboard.press(answer);
      // Where in the second before the table the page goes; the result may be in by then.
      await new Promise((resolve) => setTimeout(resolve, after));
      await a.close({ runBeforeUnload: true });
      const next = await openGame(context, site.url);
      await waitForRow(next, 13, 'Press any key to continue');
      await next.waitForFunction(() => Object.keys(VondalixPage.test.kept()).every((k) => !k.startsWith('pending/')));
      assert.deepEqual(await tableNames(next), ['Ann'], label);
      await context.close();
    }
  }
});

test('a save that replaced a save another tab made meanwhile says so on the notice line', async () => {
  const context = await browser.newContext();
  const newGame = async (page, first, second) => {
    await waitForRow(page, 13, 'Press any key to continue');
    await page.keyboard.press(' ');
    await waitForRow(page, 16, 'New game');
    await type(page, 'N2');
    await type(page, '10\r');
    await type(page, `${first}\r`);
    await type(page, `${second}\r`);
    await waitForRow(page, 16, `${first} ! Press ANY KEY to roll dice.`);
  };
  const save = async (page) => {
    await page.keyboard.press('Escape');
    await waitForRow(page, 16, 'Save game (Y/N)?');
    await page.keyboard.press('y');
    await waitForRow(page, 20, 'GAME OVER.');
  };
  const a = await openGame(context, site.url, { timeScale: 40 });
  await newGame(a, 'Ann', 'Bob');
  const b = await openGame(context, site.url, { timeScale: 40 });
  await newGame(b, 'Cy', 'Dee');
  await save(b);
  assert.doesNotMatch(await b.textContent('#notices'), /replaced/, 'nothing was saved before it');
  await save(a);
  assert.match(await a.textContent('#notices'),
               /this save replaced the saved game of Cy and Dee, which another game had saved meanwhile/);
  assert.equal(String.fromCharCode(...(await files(a))['display.rdb'].slice(9, 12)), 'Ann');
  await context.close();
});

test('a page left while it waits for the Hall of Fame\'s lock keeps its result, entered once', async () => {
  const context = await browser.newContext();
  const holder = await context.newPage();
  await holder.goto(`${site.url}index.html?holder`);
  // Another tab holds the table's lock until told to let go.
  await holder.evaluate(() => {
    window.letGo = null;
    navigator.locks.request('vondalix/kwfame.rdb', () => new Promise((resolve) => { window.letGo = resolve; }));
  });
  await holder.waitForFunction(() => window.letGo !== null);
  const a = await openGame(context, site.url, { timeScale: 4, files: { 'display.rdb': decided('Ann') } });
  await toPlayAgain(a);
  await a.keyboard.press('n');
  await waitForRow(a, 11, 'Waiting for the Hall of Fame');
  await a.close({ runBeforeUnload: true });
  await holder.evaluate(() => window.letGo());
  const next = await openGame(context, site.url);
  await waitForRow(next, 13, 'Press any key to continue');
  await next.waitForFunction(() => Object.keys(VondalixPage.test.kept()).every((k) => !k.startsWith('pending/')));
  assert.deepEqual(await tableNames(next), ['Ann']);
  await context.close();
});
