'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait, files } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

const cell = (page, row, column) => page.evaluate(([r, c]) => VondalixPage.test.cell(r, c), [row, column]);

test('the title screen and the colour question: texts, places and colours', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: null });
  await waitForRow(page, 13, 'Press any key to continue');
  // VONDALIX in large letters of the shaded block ('#' here), then in ordinary letters.
  const banner = [
    '      # # ### # # ##   #  #  # # #',
    '      # # # # ### # # # # #  # # #',
    '      # # # # ### # # ### #  #  #',
    '      # # # # # # # # # # #  # # #',
    '       #  ### # # ##  # # ## # # #',
    '',
    '       V   O   N   D   A  L  I  X',
  ];
  for (let row = 1; row <= 7; ++row) {
    const drawn = (await rowText(page, row)).replaceAll('\xB2', '#');
    assert.equal(row === 3 ? drawn.slice(0, 40).trimEnd() : drawn, banner[row - 1], `row ${row}`);
  }
  assert.equal((await rowText(page, 3)).slice(44), 'Vondalix');
  assert.equal(await rowText(page, 9), '              THE DICE GAME');
  assert.equal(await rowText(page, 11), '         This game is intended for ENTERTAINMENT PURPOSES ONLY');
  assert.equal((await rowText(page, 13)).indexOf('Press any key'), 24);
  assert.deepEqual(await cell(page, 1, 7), { ch: 0xb2, fg: 3, bg: 0 });
  assert.deepEqual(await cell(page, 9, 15), { ch: 0x54, fg: 15, bg: 0 });
  assert.deepEqual(await cell(page, 13, 25), { ch: 0x50, fg: 3, bg: 0 });
  // The glyph drawn for the shade is U+2593, in the palette's cyan.
  assert.equal(await page.evaluate(() => document.querySelector('#grid .row').textContent.trim()[0]), '\u2593');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#grid .row span')).color),
               'rgb(0, 170, 170)');
  // The page has the keyboard focus without a click, and no scrollbars.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.equal(await page.evaluate(() => document.documentElement.scrollHeight <= innerHeight &&
                                         document.documentElement.scrollWidth <= innerWidth), true);

  // A character with no code page 437 form is any other key, as on the terminal.
  await page.evaluate(() => document.getElementById('screen')
    .dispatchEvent(new KeyboardEvent('keydown', { key: '\u20AC', bubbles: true })));
  await waitForRow(page, 16, 'Do you have a color monitor?');
  assert.equal((await rowText(page, 13)).trim(), '', 'the key prompt is erased');
  await page.keyboard.press('y');
  await waitForRow(page, 16, 'New game, Continue previous, Play Computer or Quit (N/C/P/Q)');
  assert.deepEqual(await cell(page, 16, 1), { ch: 0x4e, fg: 15, bg: 0 });
  assert.deepEqual(await cell(page, 16, 2), { ch: 0x65, fg: 3, bg: 0 });
  assert.deepEqual((await files(page))['kwcolor.rdb'], [4, 0]);

  // Keys the game reads do nothing else: Backspace does not leave the page.
  await waitForKeyWait(page);
  await page.keyboard.press('Backspace');
  assert.equal(new URL(page.url()).pathname, '/');
  await context.close();
});
