'use strict';

// The narrated lines in the page's live region, and the switch that gives F2 and F3 to them.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait, type } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// Each addition to the log is a batch of lines said together, one text with a line each.
const batches = (page) => page.evaluate(() => [...document.querySelectorAll('#reader-lines > div')]
  .map((batch) => batch.textContent));
const lines = async (page) => (await batches(page)).flatMap((batch) => batch.split('\n'));
const grid = (page) => page.evaluate(() => Array.from({ length: 25 }, (_, i) => VondalixPage.test.rowBytes(i + 1)));

// Waits until a line matching `pattern` has been said; returns all the lines.
async function waitForLine(page, pattern) {
  await page.waitForFunction((source) => [...document.querySelectorAll('#reader-lines > div')]
    .some((batch) => batch.textContent.split('\n').some((line) => new RegExp(source).test(line))),
  pattern.source, { polling: 20, timeout: 20000 });
  return lines(page);
}

async function atTitle(page) {
  await waitForRow(page, 13, 'Press any key to continue');
  return waitForKeyWait(page);
}

// Records every change to the log that is not a batch added whole or the oldest one removed.
function watchRewrites(page) {
  return page.evaluate(() => {
    window.readerRewrites = [];
    const log = document.getElementById('reader-lines');
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === 'childList' && change.target === log) continue;
        window.readerRewrites.push(`${change.type} of ${change.target.textContent}`);
      }
    }).observe(log, { childList: true, subtree: true, characterData: true, attributes: true });
  });
}

test('the lines of the title, the menu, a question and a roll, each said once, a batch a text; the log is inside the application, the grid hidden from readers', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { timeScale: 20 });
  await watchRewrites(page);
  let wait = await atTitle(page);
  // The title and its question, said together: one addition, in order.
  assert.deepEqual(await batches(page), ['Vondalix\nThis game is intended for ENTERTAINMENT PURPOSES ONLY\n'
                                         + 'Press any key to continue']);
  // Inside the application, so that a screen reader enters its focus mode at load.
  assert.equal(await page.evaluate(() => document.querySelector('#screen[role="application"] > #reader-lines') !== null),
               true);
  const region = await page.evaluate(() => {
    const element = document.getElementById('reader-lines');
    return [element.getAttribute('role'), element.getAttribute('aria-live'), element.getAttribute('aria-relevant')];
  });
  assert.deepEqual(region, ['log', 'polite', 'additions']);
  assert.equal(await page.evaluate(() => document.getElementById('grid').getAttribute('aria-hidden')), 'true');
  // Keys go to the game, not to the reader's own page navigation.
  assert.equal(await page.evaluate(() => document.getElementById('screen').getAttribute('role')), 'application');
  // Hidden from readers only: the grid is still the page's text, for find and copy.
  assert.match(await page.evaluate(() => document.getElementById('grid').innerText), /ENTERTAINMENT PURPOSES ONLY/);

  await page.keyboard.press(' ');
  wait = await waitForKeyWait(page, wait);
  await page.keyboard.press('p');
  wait = await waitForKeyWait(page, wait);
  // A typed answer is not added: the reader's own key echo says it; no keystroke is a line.
  await type(page, 'Zef');
  await page.keyboard.press('Backspace');
  await type(page, 'd\r');
  await waitForLine(page, /^Zed ! Press ANY KEY to roll dice\.$/);
  await waitForKeyWait(page, wait);
  await page.keyboard.press(' ');
  const said = await waitForLine(page, /^Zed rolls \d(, \d){4}$/);
  assert.deepEqual(said.slice(0, 13), [
    'Vondalix',
    'This game is intended for ENTERTAINMENT PURPOSES ONLY',
    'Press any key to continue',
    'New game, Continue previous, Play Computer or Quit (N/C/P/Q)',
    'This is a two-player game only!',
    'You against the computer - Good Luck!',
    'Starting Money is $100 and ante is 10 to start. Computer starts first.',
    'And your name is ?',
    'Round 1, bank $100, ante 10',
    'Dr. No: $100',
    'Zed: $100',
    "Dr. No's turn",
    'Dr. No ! goes first.',
  ]);
  assert.match(said.find((line) => line.startsWith('Dr. No rolls')), /^Dr\. No rolls \d(, \d){4}$/);
  // Every wait presents the screen again, and the board is drawn over and again: none of it
  // is said twice.
  for (const once of ['Vondalix', 'Round 1, bank $100, ante 10', 'Zed: $100', 'And your name is ?']) {
    assert.equal(said.filter((line) => line === once).length, 1, once);
  }
  assert.deepEqual(await page.evaluate(() => window.readerRewrites), [], 'no addition is ever changed');
  await context.close();
});

test('the live region keeps the recent batches only, each with its lines in order', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await atTitle(page);
  const kept = await page.evaluate(() => {
    for (let i = 0; i < 250; ++i) VondalixPage.readerBatch(new TextEncoder().encode(`line ${i}\nand ${i}`));
    return [...document.querySelectorAll('#reader-lines > div')].map((batch) => batch.textContent);
  });
  assert.equal(kept.length, 200);
  assert.deepEqual([kept[0], kept.at(-1)], ['line 50\nand 50', 'line 249\nand 249']);
  await context.close();
});

test('with the switch on, F2 and F3 are the reader\'s and the game never sees them; off, F2 is any other key', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await atTitle(page);
  assert.equal(await page.isChecked('#reader-keys'), false, 'off at first');
  assert.equal(await page.evaluate(() => document.getElementById('help-reader').textContent.includes('F2')), true);

  await page.check('#reader-keys');
  // The switch is kept across visits.
  await page.reload();
  await atTitle(page);
  assert.equal(await page.isChecked('#reader-keys'), true);
  const screen = await grid(page);
  const before = (await lines(page)).length;
  await page.focus('#screen');
  await page.keyboard.press('F2');
  await page.keyboard.press('F3');
  await waitForLine(page, /^No game in progress\.$/);
  assert.deepEqual((await lines(page)).slice(before), ['Press any key to continue', 'No game in progress.',
                                                        'Press any key to continue']);
  // Help says how to reach the focus mode by hand, should a reader not enter it.
  assert.match(await page.evaluate(() => document.getElementById('help-reader').textContent), /focus mode/);
  assert.deepEqual(await grid(page), screen, 'the screen is unchanged');

  await page.uncheck('#reader-keys');
  await page.focus('#screen');
  await page.keyboard.press('F2');
  await waitForRow(page, 16, 'New game, Continue previous, Play Computer or Quit (N/C/P/Q)');
  assert.equal((await rowText(page, 13)).trim(), '');

  // In a name, F2 says the question again with the answer so far, which can still be erased.
  await page.check('#reader-keys');
  await page.focus('#screen');
  await page.keyboard.press('p');
  await waitForLine(page, /^And your name is \?$/);
  await type(page, 'Zq');
  await page.keyboard.press('F2');
  await page.keyboard.press('Backspace');
  await type(page, 'ed\r');
  const said = await waitForLine(page, /^Zed: \$100$/);
  const asked = said.filter((line) => line.startsWith('And your name is'));
  assert.deepEqual(asked, ['And your name is ?', 'And your name is ? Zq']);
  await context.close();
});
