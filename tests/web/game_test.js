'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serveSite, launch, openGame, rowText, waitForRow, numberAt, type, playComputerGame, files,
  nativeFiles, scratchFolder,
} = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('a whole game against the computer, to the Hall of Fame, over an imported table', async () => {
  // Two long games won before, in a table the terminal build wrote.
  const folder = scratchFolder();
  nativeFiles('fame', folder, 'Ann', '90', '3', 'Bob', '95', '2');
  const imported = fs.readFileSync(path.join(folder, 'kwfame.rdb'));

  const context = await browser.newContext();
  const page = await openGame(context, site.url, { timeScale: 40 });
  await waitForRow(page, 13, 'Press any key to continue');
  await page.setInputFiles('#import-files', path.join(folder, 'kwfame.rdb'));
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('Imported'));
  assert.deepEqual((await files(page))['kwfame.rdb'], [...imported]);

  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await page.keyboard.press('p');
  await waitForRow(page, 6, 'And your name is ? ');
  assert.equal(await rowText(page, 1), 'This is a two-player game only!');
  await type(page, 'Zed\r');
  await playComputerGame(page, assert);

  const winnerLine = await rowText(page, 16);
  const winner = winnerLine.slice(0, winnerLine.indexOf(' wins the game!'));
  assert.ok(winner === 'Dr. No' || winner === 'Zed', winnerLine);
  const lastRound = await numberAt(page, 4, 11);
  await page.keyboard.press('n');
  await waitForRow(page, 1, 'HALL OF FAME');
  const round = lastRound + 1;
  assert.equal((await rowText(page, 5)).slice(0, winner.length), winner);
  assert.equal(await numberAt(page, 5, 12), round);
  assert.equal((await rowText(page, 6)).slice(0, 3), 'Ann');
  assert.equal((await rowText(page, 7)).slice(0, 3), 'Bob');

  const stored = Buffer.from((await files(page))['kwfame.rdb']);
  fs.writeFileSync(path.join(folder, 'kwfame.rdb'), stored);
  assert.equal(nativeFiles('read', folder),
               `fame ${winner} ${round} 2\nfame Ann 90 3\nfame Bob 95 2\n`);
  await context.close();
});
