'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, waitForRow, files, nativeFiles, scratchFolder } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// Every file the terminal build can leave in its folder, each made by the terminal build's own
// code where it writes more than a constant.
const kTerminalFiles = [
  { what: 'no colour chosen yet (an answer other than Y or N)', name: 'kwcolor.rdb',
    make: (folder) => nativeFiles('create', folder, 'kwcolor.rdb') },
  { what: 'the colour answer Y', name: 'kwcolor.rdb', bytes: [4, 0] },
  { what: 'the colour answer N', name: 'kwcolor.rdb', bytes: [27, 0] },
  { what: 'no saved game (C at the menu without one)', name: 'display.rdb',
    make: (folder) => nativeFiles('create', folder, 'display.rdb') },
  { what: 'a saved game', name: 'display.rdb',
    make: (folder) => nativeFiles('save', folder, '3', '150', '20', 'Ann', '90', 'Bob', '60', 'Cy', '0') },
  { what: 'a saved game with amounts beyond 16 bits', name: 'display.rdb',
    make: (folder) => nativeFiles('save', folder, '7', '900000', '40000', 'Dr. No', '120000', 'Zed', '5') },
  { what: 'an empty Hall of Fame', name: 'kwfame.rdb',
    make: (folder) => nativeFiles('create', folder, 'kwfame.rdb') },
  { what: 'a Hall of Fame of one game', name: 'kwfame.rdb',
    make: (folder) => nativeFiles('fame', folder, 'Ann', '6', '3') },
  { what: 'a full Hall of Fame', name: 'kwfame.rdb',
    make: (folder) => nativeFiles('fame', folder, 'Ann', '6', '3', 'Bob', '9', '2', 'Cy', '4', '6',
                                  'Dr. No', '12', '2', 'Eve', '7', '5', 'Fay', '5', '4') },
];

test('Import takes every file the terminal build writes, empty ones included', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  for (const file of kTerminalFiles) {
    const folder = scratchFolder();
    const where = path.join(folder, file.name);
    if (file.make) file.make(folder); else fs.writeFileSync(where, Buffer.from(file.bytes));
    const bytes = [...fs.readFileSync(where)];
    await page.evaluate(() => { document.getElementById('message').textContent = ''; });
    await page.setInputFiles('#import-files', where);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    assert.equal(await page.textContent('#message'), `Imported ${file.name}.`, file.what);
    assert.deepEqual((await files(page))[file.name], bytes, file.what);
  }
  await context.close();
});

test('a refused file is named with its reason, and each good one beside it still goes in', async () => {
  const folder = scratchFolder();
  nativeFiles('fame', folder, 'Ann', '6', '3');
  nativeFiles('create', folder, 'display.rdb');
  fs.writeFileSync(path.join(folder, 'kwcolor.rdb'), Buffer.from([4, 0, 0]));
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'hello');
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 27 });
  await waitForRow(page, 13, 'Press any key to continue');
  await page.setInputFiles('#import-files', ['kwfame.rdb', 'kwcolor.rdb', 'display.rdb', 'notes.txt']
    .map((name) => path.join(folder, name)));
  await page.waitForFunction(() => document.getElementById('message').textContent !== '');
  assert.equal(await page.textContent('#message'),
               'Imported kwfame.rdb, display.rdb. Import refused: ' +
               'kwcolor.rdb is not a Vondalix file (a display setting is 2 bytes), and was left out; ' +
               'notes.txt is not a Vondalix file (only kwcolor.rdb, display.rdb, kwfame.rdb can be ' +
               'imported), and was left out.');
  assert.deepEqual(await files(page), {
    'kwcolor.rdb': [27, 0], 'display.rdb': [],
    'kwfame.rdb': [...fs.readFileSync(path.join(folder, 'kwfame.rdb'))],
  });
  await context.close();
});
