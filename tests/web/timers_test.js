'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serveSite, launch, openGame, waitForRow, waitForKeyWait, type, pixels, cellsBox,
} = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// Records every timer, interval, animation frame, idle callback and MessageChannel message
// the page schedules, in window.vondalixScheduled.
function recordScheduling() {
  const scheduled = [];
  window.vondalixScheduled = scheduled;
  const wrap = (owner, name, delayAt) => {
    const original = owner[name];
    owner[name] = function (...args) {
      scheduled.push({ kind: name, delay: delayAt === null ? null : (args[delayAt] ?? 0) });
      return original.apply(this, args);
    };
  };
  wrap(window, 'setTimeout', 1);
  wrap(window, 'setInterval', 1);
  wrap(window, 'requestAnimationFrame', null);
  if (window.requestIdleCallback) wrap(window, 'requestIdleCallback', null);
  wrap(MessagePort.prototype, 'postMessage', null);
}

// A new two-seat game, up to Ann's first roll prompt.
async function toRollPrompt(page) {
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  await type(page, 'N2');
  await type(page, '10\r');
  await type(page, 'Ann\r');
  await type(page, 'Bob\r');
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  await waitForKeyWait(page);
}

const scheduled = (page) => page.evaluate(() => window.vondalixScheduled.splice(0));

test('blinking runs on one timer at a time with 250 ms delays, and stays still under reduced motion', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 27 });
  await page.addInitScript(recordScheduling);
  await page.reload();
  await toRollPrompt(page);
  await scheduled(page);
  const start = await page.evaluate(() => performance.now());
  const phases = new Set();
  for (let i = 0; i < 8; ++i) {
    phases.add(await page.evaluate(() => VondalixPage.test.blinkVisible()));
    await page.waitForTimeout(130);
  }
  const timers = await scheduled(page);
  const elapsed = (await page.evaluate(() => performance.now())) - start;
  assert.deepEqual(phases, new Set([true, false]), 'both phases shown');
  // One chain of timers: at most one a phase.
  assert.ok(timers.length >= 2 && timers.length <= elapsed / 250 + 1,
            `${timers.length} timers in ${elapsed} ms`);
  assert.deepEqual(new Set(timers.map((t) => `${t.kind} ${t.delay}`)), new Set(['setTimeout 250']));

  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForTimeout(300);
  await scheduled(page);
  await page.waitForTimeout(1000);
  assert.deepEqual(await scheduled(page), [], 'no blinking timer under reduced motion');
  assert.equal(await page.evaluate(() => VondalixPage.test.blinkVisible()), true);
  await context.close();
});

test('with highlight 4, nothing is scheduled in 5 s of waiting at a key prompt', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 4 });
  await page.addInitScript(recordScheduling);
  await page.reload();
  await toRollPrompt(page);
  await scheduled(page);
  await page.waitForTimeout(5000);
  assert.deepEqual(await scheduled(page), []);
  await context.close();
});

// Whether any pixel of `box` differs from the black of the background.
async function lit(page, box) {
  const { triples } = await pixels(page, box);
  return triples.some(([r, g, b]) => r + g + b > 60);
}
const holdBlink = (page, visible) => page.evaluate((v) => VondalixPage.test.holdBlink(v), visible);

test('a blinking cell is drawn in its light phase and blank in its dark one, steady under reduced motion', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 27 });
  await toRollPrompt(page);
  const name = await cellsBox(page, 16, 1, 3);  // "Ann" in blinking light cyan
  const board = await cellsBox(page, 4, 1, 10);  // the board's frame, which does not blink
  for (const [visible, shown] of [[true, true], [false, false], [true, true]]) {
    await holdBlink(page, visible);
    assert.equal(await lit(page, name), shown, `phase ${visible}: the blinking cells`);
    assert.equal(await lit(page, board), true, `phase ${visible}: the steady cells`);
  }
  await holdBlink(page, false);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForFunction(() => VondalixPage.test.blinkVisible());
  assert.equal(await lit(page, name), true, 'steady under reduced motion');
  await context.close();
});

test('the cursor of a line prompt blinks on the same one timer, and stands still under reduced motion', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 4 });
  await page.addInitScript(recordScheduling);
  await page.reload();
  await waitForRow(page, 13, 'Press any key to continue');
  await type(page, ' N2');
  await type(page, '10\r');
  await waitForRow(page, 16, 'Name of Player #  1 ? ');
  await waitForKeyWait(page);
  const visibility = () => page.evaluate(() => {
    const style = getComputedStyle(document.getElementById('cursor'));
    return style.visibility === 'visible' && style.opacity !== '0' ? 'visible' : 'hidden';
  });
  await scheduled(page);
  await page.waitForTimeout(800);
  const timers = await scheduled(page);
  assert.ok(timers.length >= 2, 'the cursor blinks');
  assert.deepEqual(new Set(timers.map((t) => `${t.kind} ${t.delay}`)), new Set(['setTimeout 250']));
  await holdBlink(page, true);
  assert.equal(await visibility(), 'visible');
  await holdBlink(page, false);
  assert.equal(await visibility(), 'hidden');

  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForFunction(() => VondalixPage.test.blinkVisible());
  await scheduled(page);
  await type(page, 'A');  // the screen changes: still no timer
  await waitForRow(page, 16, 'Name of Player #  1 ? A');
  await page.waitForTimeout(600);
  assert.deepEqual(await scheduled(page), []);
  assert.equal(await visibility(), 'visible');
  await context.close();
});
