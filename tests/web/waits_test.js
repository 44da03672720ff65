'use strict';

// The list of the functions that ASYNCIFY instruments (src/web/waits.txt) against the program:
// a function through which the program waits but which the list leaves out would not be
// suspended and resumed, and would run on past the wait.
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serveSite, launch, openGame, waitForRow, waitForKeyWait, classifyPrompt, diceShowing, type,
  playComputerGame, kSite,
} = require('./support');
const { readProgram, missingCallers, stackFrames } = require('./waits');

const kNames = path.join(kSite, '..', 'names');  // the program linked with its functions' names
const kList = fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'web', 'waits.txt'), 'utf8')
  .split('\n').filter((line) => line !== '' && !line.startsWith('#'));
const listed = new Set(kList);

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('every function of the list is in the program, and every direct way to one is listed', () => {
  const program = readProgram(path.join(kNames, 'vondalix.wasm'));
  assert.deepEqual(kList.filter((name) => !program.functions.has(name)), [], 'names of no function');
  assert.deepEqual(missingCallers(program, (name) => listed.has(name)), [],
                   'callers of listed functions that src/web/waits.txt leaves out');
});

// A game page running the named program, which records the stack of each of its waits.
async function namedGame(context, options) {
  const page = await openGame(context, 'about:blank', options);
  for (const file of ['vondalix.js', 'vondalix.wasm']) {
    await page.route(`**/${file}`, (route) => route.fulfill({ path: path.join(kNames, file) }));
  }
  await page.addInitScript(() => {
    Error.stackTraceLimit = Infinity;
    window.vondalixWaitStacks = [];
  });
  await page.goto(site.url);
  return page;
}
const frames = async (page) => stackFrames(await page.evaluate(() => window.vondalixWaitStacks));

test('the program waits only through listed functions, in the waits of two games', async () => {
  const seen = new Set();
  // No service worker: it would serve the site's own program, without names.
  const context = await browser.newContext({ serviceWorkers: 'block' });
  // The colour question, the menu, C without a saved game, a new game to a roll and a choice,
  // and Esc with its save question.
  const page = await namedGame(context, { timeScale: 40, colour: null });
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'Do you have a color monitor?');
  await page.keyboard.press('n');
  await waitForRow(page, 16, 'New game');
  await page.keyboard.press('c');
  let wait = await waitForKeyWait(page);
  await type(page, 'N2');
  await type(page, '10\r');
  await type(page, 'Ann\r');
  await type(page, 'Bob\r');
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  wait = await waitForKeyWait(page, wait);
  await page.keyboard.press(' ');
  wait = await waitForKeyWait(page, wait);
  // The turns go on, each choice the lowest die, up to the next roll prompt.
  for (let prompt = (await classifyPrompt(page)).prompt; prompt !== 'roll'; prompt = (await classifyPrompt(page)).prompt) {
    await page.keyboard.press(prompt === 'choose' ? String(Math.min(...await diceShowing(page))) : ' ');
    wait = await waitForKeyWait(page, wait);
  }
  await page.keyboard.press('Escape');
  await waitForRow(page, 16, 'Save game (Y/N)?');
  await page.keyboard.press('y');
  await page.waitForFunction(() => document.getElementById('notices').textContent.includes('The game has ended'));
  for (const frame of await frames(page)) seen.add(frame);

  // A game against the computer to its end, the Hall of Fame (its lock) and the restart.
  const computer = await namedGame(context, { timeScale: 40 });
  await waitForRow(computer, 13, 'Press any key to continue');
  await computer.keyboard.press(' ');
  await waitForRow(computer, 16, 'New game');
  await computer.keyboard.press('p');
  await waitForRow(computer, 6, 'And your name is ? ');
  await type(computer, 'Zed\r');
  await playComputerGame(computer, assert, { name: 'Zed' });
  await computer.keyboard.press('y');
  await waitForRow(computer, 1, 'HALL OF FAME');
  await waitForRow(computer, 13, 'Press any key to continue', 30000);
  for (const frame of await frames(computer)) seen.add(frame);
  await context.close();

  for (const wait of ['vondalix::web::PageKeys::WaitKey(std::__2::optional<long long>)', 'main']) {
    assert.ok(seen.has(wait), `the stacks name ${wait}`);
  }
  assert.ok([...seen].some((name) => name.startsWith('vondalix::web::PageStorage::TryLockExclusive')), 'the lock');
  assert.deepEqual([...seen].filter((name) => !listed.has(name)), [], 'waits through functions the list leaves out');
});
