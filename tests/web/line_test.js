'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, rowText, waitForRow, waitForKeyWait } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

const kPhone = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true };

// Plays `steps` on the line prompt's field as a phone's keyboard does: plain input events, or a
// composition whose text is updated in place and then chosen.
function onField(page, steps) {
  return page.evaluate((steps) => {
    const field = document.getElementById('touch-text');
    for (const [kind, value] of steps) {
      if (kind === 'start') {
        field.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
        continue;
      }
      field.value = value;
      if (kind === 'end') {
        field.dispatchEvent(new InputEvent('input', { isComposing: true, inputType: 'insertCompositionText' }));
        field.dispatchEvent(new CompositionEvent('compositionend', { data: value }));
      } else {
        field.dispatchEvent(new InputEvent('input', {
          isComposing: kind === 'update', inputType: kind === 'update' ? 'insertCompositionText' : 'insertText',
        }));
      }
    }
  }, steps);
}

// Each case: what the keyboard does in the field (with a composition or not), and the name the
// game gets.
const kNames = [
  { what: 'a word-predicting keyboard, the word composed letter by letter',
    steps: [['start'], ['update', 'A'], ['update', 'An'], ['update', 'Ann'], ['end', 'Ann']], name: 'Ann' },
  { what: 'a suggestion chosen in place of what was typed',
    steps: [['start'], ['update', 'Bib'], ['end', 'Bob']], name: 'Bob' },
  { what: 'plain typing, without a composition', steps: [['input', 'C'], ['input', 'Cy']], name: 'Cy' },
  { what: 'a letter erased and another typed',
    steps: [['input', 'Dx'], ['input', 'D'], ['input', 'Di']], name: 'Di' },
  { what: 'a composition after plain letters',
    steps: [['input', 'E'], ['start'], ['update', 'Ev'], ['update', 'Eva'], ['end', 'Eva']],
    name: 'Eva' },
  { what: 'a character without a code page 437 form, left out',
    steps: [['input', 'F'], ['input', 'F\u2603'], ['input', 'Fy']], name: 'Fy' },
];

const field = (page) => page.evaluate(() => {
  const entry = document.getElementById('line-entry');
  const input = document.getElementById('touch-text');
  return {
    shown: !entry.hidden, label: document.getElementById('line-label').textContent,
    inputmode: input.getAttribute('inputmode'), autocapitalize: input.getAttribute('autocapitalize'),
    focused: document.activeElement === input, value: input.value,
  };
});

test('on a touch screen each line prompt has a field of the phone\'s own, and compositions type what was chosen', async () => {
  const context = await browser.newContext(kPhone);
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  assert.match(await page.textContent('#focus-hint'), /tap it/);
  await page.keyboard.press(' ');
  await waitForRow(page, 16, 'New game');
  assert.equal((await field(page)).shown, false, 'no field at a key prompt');
  await page.keyboard.press('n');
  await waitForRow(page, 13, /\?/);
  await page.keyboard.press('6');
  await page.waitForFunction(() => !document.getElementById('line-entry').hidden);
  assert.deepEqual(await field(page), {
    shown: true, label: 'Amount each player starts with (min. = $10) ?', inputmode: 'numeric',
    autocapitalize: 'off', focused: true, value: '',
  });
  await onField(page, [['input', '1'], ['input', '10'], ['input', '100']]);
  await page.keyboard.press('Enter');
  for (let seat = 1; seat <= kNames.length; ++seat) {
    const { what, steps, name } = kNames[seat - 1];
    const composing = steps.some(([kind]) => kind === 'start');
    const prompt = `Name of Player #  ${seat} ?`;
    await page.waitForFunction((prompt) => document.getElementById('line-label').textContent === prompt &&
                                           !document.getElementById('line-entry').hidden, prompt);
    assert.deepEqual(await field(page), {
      shown: true, label: prompt, inputmode: 'text', autocapitalize: 'words', focused: true, value: '',
    }, what);
    if (composing) {
      // Until the composition ends, the game has none of it: it waits on, in the same wait.
      const open = steps.findIndex(([kind]) => kind === 'start');
      let wait = await waitForKeyWait(page);
      if (open > 0) {
        await onField(page, steps.slice(0, open));
        wait = await waitForKeyWait(page, wait);
      }
      await onField(page, steps.slice(open, -1));
      assert.equal(await page.evaluate(() => VondalixPage.test.keyWait()), wait, `${what}: nothing while composing`);
      await onField(page, steps.slice(-1));
    } else {
      await onField(page, steps);
    }
    assert.equal((await field(page)).value, name, `${what}: the field echoes the line`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((prompt) => document.getElementById('line-label').textContent !== prompt ||
                                           document.getElementById('line-entry').hidden, prompt);
  }
  await waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
  await waitForKeyWait(page);
  // The board's seats, rows 7 to 12: the names as the game took them.
  const seats = [];
  for (let row = 7; row <= 12; ++row) seats.push((await rowText(page, row)).slice(2, 11).trim());
  assert.deepEqual(seats, kNames.map((c) => c.name));
  assert.equal((await field(page)).shown, false, 'the field goes with the line');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await context.close();
});
