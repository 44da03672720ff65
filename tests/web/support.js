// What every browser test shares: the site served on localhost, Debian's chromium driven by
// playwright-core, and the page's test hook read from node.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const serve = require('../../scripts/serve_site');

const kSite = process.env.VONDALIX_SITE || path.join(__dirname, '..', '..', 'build-web', 'site');
// The site on a free port of localhost: { url, close }.
const serveSite = () => serve.serveSite(kSite);

// Debian's chromium, found on PATH; never a downloaded browser.
function chromiumPath() {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH');
}

function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page of the game. `timeScale` runs the game's clock faster (pauses, the computer's
// thinking); `colour` presets kwcolor.rdb so that the colour question is not asked.
async function openGame(context, url, { timeScale = 1, colour = 4, files = {} } = {}) {
  const page = await context.newPage();
  await page.addInitScript(({ timeScale, colour, files }) => {
    window.vondalixTimeScale = timeScale;
    if (sessionStorage.getItem('vondalix-test-seeded')) return;
    sessionStorage.setItem('vondalix-test-seeded', '1');
    if (colour !== null) {
      localStorage.setItem('vondalix/kwcolor.rdb', String.fromCharCode(colour & 255, colour >> 8));
    }
    for (const [name, bytes] of Object.entries(files)) {
      localStorage.setItem('vondalix/' + name, String.fromCharCode(...bytes));
    }
  }, { timeScale, colour, files });
  await page.goto(url);
  return page;
}

// Row `row` of the grid as text (code page 437 bytes as Latin-1), trailing blanks dropped.
async function rowText(page, row) {
  const bytes = await page.evaluate((r) => VondalixPage.test.rowBytes(r), row);
  return String.fromCharCode(...bytes).replace(/ +$/, '');
}

// Waits until row `row` satisfies `test` (a string it contains, or a RegExp).
async function waitForRow(page, row, test, timeout = 20000) {
  const pattern = typeof test === 'string' ? test : test.source;
  const flags = typeof test === 'string' ? null : test.flags;
  await page.waitForFunction(({ row, pattern, flags }) => {
    const bytes = VondalixPage.test.rowBytes(row);
    const text = String.fromCharCode(...bytes);
    return flags === null ? text.includes(pattern) : new RegExp(pattern, flags).test(text);
  }, { row, pattern, flags }, { timeout, polling: 20 });
}

// Waits until the game waits for a key (nothing typed ahead), in a key wait after `after`;
// returns that wait's number.
async function waitForKeyWait(page, after = 0, timeout = 30000) {
  const handle = await page.waitForFunction((after) => {
    const wait = VondalixPage.test.keyWait();
    return wait > after ? wait : 0;
  }, after, { polling: 20, timeout });
  return handle.jsonValue();
}

const kDieColumns = [6, 18, 28, 40, 51];

// What the game asks at the key wait it is in: { prompt, name } as the end-to-end driver
// tells it, from rows 16 and 22.
async function classifyPrompt(page) {
  const line = await rowText(page, 16);
  if ((await rowText(page, 22)).startsWith('Play Again (Y/N)?')) return { prompt: 'playAgain' };
  if (line.startsWith('Save game (Y/N)?')) return { prompt: 'saveGame' };
  const markers = [[' ! Press ANY KEY to roll dice.', 'roll'], ['! Choose lowest number.', 'choose'],
                   ['! New Minimum Bet ?', 'newAnte'], ['! Borrow from the Bank (Y/N)?', 'borrow']];
  for (const [marker, prompt] of markers) {
    const at = line.indexOf(marker);
    if (at >= 0) return { prompt, name: line.slice(0, at) };
  }
  return { prompt: 'none', line };
}

async function diceShowing(page) {
  const row = await rowText(page, 20);
  const faces = [];
  for (const column of kDieColumns) {
    const ch = row[column - 1];
    if (!(ch >= '1' && ch <= '6')) break;
    faces.push(Number(ch));
  }
  return faces;
}

// The number PutNumber wrote at (row, column): a sign or blank, then digits.
async function numberAt(page, row, column) {
  const text = (await rowText(page, row)).padEnd(80);
  const match = /^([ -])(\d+)/.exec(text.slice(column - 1));
  if (!match) return null;
  return match[1] === '-' ? -Number(match[2]) : Number(match[2]);
}

// Presses the keys of `text` one by one (Enter for \r).
async function type(page, text) {
  for (const ch of text) await page.keyboard.press(ch === '\r' ? 'Enter' : ch);
}

// The person's side of a game against the computer, as the end-to-end test plays it, until
// Play Again. Checks at every roll prompt that seats and bank hold `moneyInPlay`.
async function playComputerGame(page, assert, { name = 'Zed', moneyInPlay = 300 } = {}) {
  let wait = 0;
  for (let step = 0; step < 3000; ++step) {
    wait = await waitForKeyWait(page, wait);
    const seen = await classifyPrompt(page);
    switch (seen.prompt) {
      case 'roll': {
        assert.equal(seen.name, name);
        const money = [await numberAt(page, 7, 22), await numberAt(page, 8, 22),
                       await numberAt(page, 4, 39)];
        assert.equal(money[0] + money[1] + money[2], moneyInPlay, `seats and bank: ${money}`);
        await page.keyboard.press(' ');
        break;
      }
      case 'choose':
        await page.keyboard.press(String(Math.min(...await diceShowing(page))));
        break;
      case 'newAnte':
        await type(page, `${await numberAt(page, 8, 22)}\r`);
        break;
      case 'borrow':
        await page.keyboard.press('y');
        break;
      case 'playAgain':
        return;
      default:
        assert.fail(`unexpected prompt: ${JSON.stringify(seen)}`);
    }
  }
  assert.fail('the game did not end');
}

// The pixels of a screenshot of `clip` (CSS px), as [r, g, b] triples, decoded by the page.
async function pixels(page, clip) {
  const png = (await page.screenshot({ clip, scale: 'css' })).toString('base64');
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const triples = [];
    for (let at = 0; at < data.length; at += 4) triples.push([data[at], data[at + 1], data[at + 2]]);
    return { width: image.width, height: image.height, triples };
  }, png);
}

// The box of the cells of `row` from `first` to `last` on the page, in CSS px.
function cellsBox(page, row, first, last) {
  return page.evaluate(([row, first, last]) => {
    const box = document.querySelectorAll('#grid .row')[row - 1].getBoundingClientRect();
    const width = box.width / 80;
    return { x: box.x + (first - 1) * width, y: box.y, width: (last - first + 1) * width, height: box.height };
  }, [row, first, last]);
}

async function files(page) { return page.evaluate(() => VondalixPage.test.files()); }

// The terminal build's reading and writing of the files (native_files.cc), in `folder`.
function nativeFiles(...args) {
  const program = process.env.VONDALIX_NATIVE_FILES ||
                  path.join(__dirname, '..', '..', 'build', 'vondalix_native_files');
  return childProcess.execFileSync(program, args, { encoding: 'utf8' });
}

function scratchFolder() { return fs.mkdtempSync(path.join(os.tmpdir(), 'vondalix-web-')); }

module.exports = {
  nativeFiles, scratchFolder,
  serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait, classifyPrompt, diceShowing,
  numberAt, type, playComputerGame, files, pixels, cellsBox, kSite,
};
