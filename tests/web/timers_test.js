'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  serveSite, launch, openGame, waitForRow, waitForKeyWait, type, pixels, cellsBox, scratchFolder,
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

test('blinking cells run on one timer at a time, a flip at each 250 ms phase, and stay still under reduced motion', async () => {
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
  // Each to the next phase's start, so that the cells keep the cursor's rhythm (a timer may
  // run a little early by the page's clock, and the next then waits a little longer).
  for (const timer of timers) {
    assert.ok(timer.kind === 'setTimeout' && timer.delay >= 0 && timer.delay <= 252, JSON.stringify(timer));
  }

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

// Up to the first name prompt, with the screen's scheduling recorded; the cursor stands at
// row 16, column 23, after "Name of Player #  1 ? ".
async function toNamePrompt(page) {
  await page.addInitScript(recordScheduling);
  await page.reload();
  await waitForRow(page, 13, 'Press any key to continue');
  await type(page, ' N2');
  await type(page, '10\r');
  await waitForRow(page, 16, 'Name of Player #  1 ? ');
  await waitForKeyWait(page);
}

// What the cursor's element shows now, and the blink's phase by the page's clock, away from
// a phase's edge (the animation's own time, in its 500 ms cycle, tells where it stands).
const cursorNow = (page) => page.evaluate(() => {
  const cursor = document.getElementById('cursor');
  const [animation] = cursor.getAnimations();
  const style = getComputedStyle(cursor);
  return {
    shown: style.display !== 'none' && style.opacity !== '0',
    phase: VondalixPage.test.blinkPhase(),
    animated: animation !== undefined && animation.playState === 'running',
    cycle: animation === undefined ? null : animation.currentTime % 500,
  };
});

test('the cursor of a line prompt blinks on the compositor in the blink\'s phase, with no task of the page\'s, and stands still under reduced motion', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 4 });
  await toNamePrompt(page);
  await scheduled(page);
  await page.waitForTimeout(800);
  assert.deepEqual(await scheduled(page), [], 'no timer while only the cursor blinks');

  // The animation follows the page's phase: both phases seen, each where the clock has it.
  const seen = new Set();
  for (let i = 0; i < 12; ++i) {
    const now = await cursorNow(page);
    assert.equal(now.animated, true);
    if (Math.abs(now.cycle % 250 - 125) < 100) {
      assert.equal(now.shown, now.phase, JSON.stringify(now));
      seen.add(now.shown);
    }
    await page.waitForTimeout(90);
  }
  assert.deepEqual(seen, new Set([true, false]));

  // Drawn at the cursor's cell, along its bottom, in the light phase only; the cell beside it
  // and the prompt's text above it are as they were.
  const cell = await cellsBox(page, 16, 23, 23);
  const bottom = { ...cell, y: cell.y + cell.height * 0.75, height: cell.height * 0.25 };
  const beside = { ...bottom, x: bottom.x + cell.width };
  const prompt = await cellsBox(page, 16, 1, 4);
  for (const [visible, shown] of [[true, true], [false, false], [true, true]]) {
    await holdBlink(page, visible);
    assert.equal(await lit(page, bottom), shown, `phase ${visible}: the cursor's cell`);
    assert.equal(await lit(page, beside), false, `phase ${visible}: the cell beside it`);
    assert.equal(await lit(page, prompt), true, `phase ${visible}: the prompt`);
  }
  // A key ends the hold: the cursor, a cell on, blinks again in the blink's phase.
  await type(page, 'A');
  await waitForRow(page, 16, 'Name of Player #  1 ? A');
  assert.equal((await cursorNow(page)).animated, true);
  assert.equal(await lit(page, cell), true, 'the typed letter in the old cursor cell');

  await page.emulateMedia({ reducedMotion: 'reduce' });
  await scheduled(page);
  await type(page, 'B');  // the screen changes: still no timer, and no animation
  await waitForRow(page, 16, 'Name of Player #  1 ? AB');
  await page.waitForTimeout(600);
  assert.deepEqual(await scheduled(page), []);
  const still = await cursorNow(page);
  assert.deepEqual([still.shown, still.animated, still.cycle], [true, false, null]);
  assert.equal(await lit(page, { ...bottom, x: bottom.x + 2 * cell.width }), true, 'steady, a cell on');

  // Gone with the cursor, at the key prompt after the names.
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  await type(page, '\rBob\r');
  await waitForRow(page, 16, 'AB ! Press ANY KEY to roll dice.');
  await waitForKeyWait(page);
  assert.deepEqual(await page.evaluate(() => {
    const cursor = document.getElementById('cursor');
    return [getComputedStyle(cursor).display, cursor.getAnimations().length];
  }), ['none', 0]);
  await context.close();
});

test('the cursor\'s blink is an animation the compositor runs', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: 4 });
  await waitForRow(page, 13, 'Press any key to continue');
  const trace = path.join(scratchFolder(), 'trace.json');
  await browser.startTracing(page, { path: trace, categories: ['blink.animations', 'devtools.timeline'] });
  await type(page, ' N2');
  await type(page, '10\r');
  await waitForRow(page, 16, 'Name of Player #  1 ? ');
  await page.waitForTimeout(300);
  await browser.stopTracing();
  const events = JSON.parse(fs.readFileSync(trace, 'utf8')).traceEvents;
  // Each animation is one async event: its start names the element, a later step says
  // whether the compositor took it (compositeFailed, with the reasons, when it did not).
  const key = (event) => `${event.pid} ${JSON.stringify(event.id2 || event.id)}`;
  const cursorAnimations = new Set(events.filter((event) => event.name === 'Animation' && event.ph === 'b' &&
    /id='cursor'/.test(event.args.data.nodeName || '')).map(key));
  assert.ok(cursorAnimations.size > 0, 'the cursor was animated');
  const steps = events.filter((event) => event.name === 'Animation' && event.ph === 'n' &&
    cursorAnimations.has(key(event)));
  assert.ok(steps.some((event) => event.args.data.state === 'running'), 'the animation ran');
  assert.deepEqual(steps.filter((event) => 'compositeFailed' in event.args.data).map((event) => event.args.data), []);
  await context.close();
});
