'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait, classifyPrompt, diceShowing,
  numberAt, type, files, nativeFiles, scratchFolder,
} = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// The tab goes to the background (as on the way to being closed), or comes back.
function visibility(page, state) {
  return page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

async function toMenu(page) {
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
}

// Round, bank and the two seats as the board shows them.
async function board(page) {
  return {
    round: await numberAt(page, 4, 11), bank: await numberAt(page, 4, 39),
    seats: [[(await rowText(page, 7)).slice(2, 11).trim(), await numberAt(page, 7, 22)],
            [(await rowText(page, 8)).slice(2, 11).trim(), await numberAt(page, 8, 22)]],
  };
}

test('Esc, Y, Export, a reload, then C continues the same game', async () => {
  const context = await browser.newContext();
  // A table from before, to be exported with the game.
  const table = [...Buffer.from('\x07\x00\x03\x00Cy       ', 'latin1')];
  const page = await openGame(context, site.url, { timeScale: 40, files: { 'kwfame.rdb': table } });
  await toMenu(page);
  await type(page, 'N2');
  await type(page, '10\r');
  await type(page, 'Ann\r');
  await type(page, 'Bob\r');
  // Round 1 played through, up to Ann's roll prompt in round 2.
  let wait = 0;
  for (;;) {
    wait = await waitForKeyWait(page, wait);
    const seen = await classifyPrompt(page);
    if (seen.prompt === 'roll' && (await numberAt(page, 4, 11)) === 2) break;
    if (seen.prompt === 'roll') await page.keyboard.press(' ');
    else if (seen.prompt === 'choose') await page.keyboard.press(String(Math.min(...await diceShowing(page))));
    else assert.fail(`unexpected prompt: ${JSON.stringify(seen)}`);
  }
  const before = await board(page);
  assert.equal(before.seats[0][0], 'Ann');
  await page.keyboard.press('Escape');
  await waitForRow(page, 16, 'Save game (Y/N)?');
  await page.keyboard.press('y');
  await waitForRow(page, 20, 'GAME OVER.');

  // Export: the files as the terminal build reads them.
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.click('#export');
  while (downloads.length < 3) await new Promise((resolve) => setTimeout(resolve, 50));
  const folder = scratchFolder();
  for (const download of downloads) {
    await download.saveAs(path.join(folder, download.suggestedFilename()));
  }
  assert.deepEqual(fs.readdirSync(folder).sort(), ['display.rdb', 'kwcolor.rdb', 'kwfame.rdb']);
  assert.equal(nativeFiles('read', folder),
               `highlight 4\nsaved round 2 bank ${before.bank} ante 1 seats 2\n` +
               `seat Ann ${before.seats[0][1]}\nseat Bob ${before.seats[1][1]}\nfame Cy 7 3\n`);

  await page.reload();
  await toMenu(page);
  await page.keyboard.press('c');
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  assert.deepEqual(await board(page), before);
  assert.equal((await files(page))['display.rdb'], undefined, 'continued, the saved game is gone');
  await context.close();
});

test('a reload in the middle of a roll keeps the game', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { timeScale: 1 });
  await toMenu(page);
  await page.keyboard.press('p');
  await waitForRow(page, 6, 'And your name is ? ');
  await type(page, 'Zed\r');
  // The computer rolls first, on the clock: the reload comes in one of its pauses.
  await waitForRow(page, 4, 'ROUND #');
  await waitForRow(page, 16, 'Dr. No');
  assert.equal(await page.evaluate(() => VondalixPage.test.keyWait()), 0, 'in a timed wait');
  const before = await board(page);
  await page.reload();
  const folder = scratchFolder();
  fs.writeFileSync(path.join(folder, 'display.rdb'), Buffer.from((await files(page))['display.rdb']));
  assert.equal(nativeFiles('read', folder),
               `saved round 1 bank ${before.bank} ante 10 seats 2 computer\n` +
               `seat Dr. No ${before.seats[0][1]}\nseat Zed ${before.seats[1][1]}\n`);
  await toMenu(page);
  await page.keyboard.press('c');
  await waitForRow(page, 16, 'Dr. No');
  assert.deepEqual(await board(page), before);
  await context.close();
});

test('a file that is not the game\'s is refused at Import, and the good one beside it goes in', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await toMenu(page);
  const before = await files(page);
  const folder = scratchFolder();
  fs.writeFileSync(path.join(folder, 'kwcolor.rdb'), Buffer.from([27, 0]));
  fs.writeFileSync(path.join(folder, 'kwfame.rdb'), 'Dear diary, ');
  await page.setInputFiles('#import-files', [path.join(folder, 'kwcolor.rdb'), path.join(folder, 'kwfame.rdb')]);
  await page.waitForFunction(() => document.getElementById('message').textContent !== '');
  const message = await page.textContent('#message');
  assert.match(message, /^Imported kwcolor\.rdb\. Import refused: kwfame\.rdb is not a Vondalix file \(.*\), and was left out\.$/);
  assert.deepEqual(await files(page), { ...before, 'kwcolor.rdb': [27, 0] });
  await context.close();
});

test('a saved game that cannot be read is kept, with a prompt, and the notice line says Import replaces it', async () => {
  const context = await browser.newContext();
  const unreadable = [0x4E, 0x04, 0x00];
  const page = await openGame(context, site.url, { files: { 'display.rdb': unreadable } });
  await toMenu(page);
  for (let time = 1; time <= 2; time++) {
    await page.keyboard.press('c');
    await waitForRow(page, 16, 'Saved game cannot be read; it is kept as it is. Press any key.');
    await page.keyboard.press(' ');
    await waitForRow(page, 16, 'New game');
  }
  const notices = await page.$$eval('#notices div', (lines) => lines.map((line) => line.textContent));
  assert.deepEqual(notices.filter((line) => /cannot be read/.test(line)),
    ['Saved game cannot be read; it is kept as it is. Import a display.rdb to replace it.']);
  assert.deepEqual((await files(page))['display.rdb'], unreadable);
  await context.close();
});

test('a hidden page keeps its game under a key of its own, never over the saved game', async () => {
  const context = await browser.newContext();
  // A saved game from before: hiding must not write over it.
  const saved = [...Buffer.from('N\x02\x00\x28\x00\x04\x00\x02\x00Old      \x05\x00Save     \x06\x00' +
                               '         \x00\x00'.repeat(4), 'latin1')];
  const page = await openGame(context, site.url, { timeScale: 20, files: { 'display.rdb': saved } });
  await toMenu(page);
  await page.keyboard.press('p');
  await waitForRow(page, 6, 'And your name is ? ');
  await type(page, 'Zed\r');
  await waitForRow(page, 4, 'ROUND #');
  const tab = await page.evaluate(() => VondalixPage.test.tabId());
  await visibility(page, 'hidden');
  assert.deepEqual((await files(page))['display.rdb'], saved, 'the saved game stays');
  const kept = await page.evaluate(() => VondalixPage.test.kept());
  assert.ok(kept[`hidden/${tab}`] && kept[`hidden/${tab}`].length >= 75, 'the game kept aside');
  await visibility(page, 'visible');
  assert.equal((await page.evaluate(() => VondalixPage.test.kept()))[`hidden/${tab}`], undefined,
               'dropped when shown again');
  // The game goes on: the person's roll prompt comes after the computer's turn.
  await waitForRow(page, 16, 'Zed ! Press ANY KEY to roll dice.');
  // Left for good: now it is the saved game, as a hang-up saves in the terminal.
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false })));
  const left = (await files(page))['display.rdb'];
  assert.equal(String.fromCharCode(...left.slice(20, 23)), 'Zed');
  await context.close();
});
