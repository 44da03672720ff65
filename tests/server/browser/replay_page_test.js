// The replay page: a recording of three rounds, put in the server's data folder beforehand,
// played, paused, sped up and sought round by round, with its tones silent until asked for;
// and the list of recordings.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, numberAt } = require('../../web/support');
const { startServer, stopServer, openPage, grid, whose } = require('./table_support');

const kId = '0123456789abcdef';
const frame = (t, key, runs) => JSON.stringify({ t, key, runs, cursor: [1, 1, false] });
// Each round's line is followed by a key frame whose row 1 names the round; row 2 changes
// within round 1 only, so that a key frame that is not applied shows. Two games, the second
// of one round.
const kReplay = [
  JSON.stringify({ replay: 1, width: 80, height: 25, timestamp: 1790000000 }),
  frame(0, true, [[1, 1, 7, 0, 'Title']]),
  JSON.stringify({ t: 0.5, round: 1 }),
  frame(0.5, true, [[1, 1, 14, 1, 'Round 1']]),
  JSON.stringify({ t: 1, tone: [440, 1, 0.2, 'note'] }),
  frame(1.5, false, [[2, 1, 12, 0, 'roll \u00b0\u00b1']]),
  JSON.stringify({ t: 3, round: 2 }),
  frame(3, true, [[1, 1, 14, 1, 'Round 2']]),
  JSON.stringify({ t: 5, round: 3 }),
  frame(5, true, [[1, 1, 14, 1, 'Round 3']]),
  // Play Again: the next game's rounds count from 1 again.
  JSON.stringify({ t: 8, round: 1 }),
  frame(8, true, [[1, 1, 14, 1, 'Game 2']]),
  frame(12, false, [[3, 1, 15, 4, 'The end']]),
].join('\n') + '\n';
const kCast = '{"version": 2, "width": 80, "height": 25, "timestamp": 1790000000}\n[0.000000, "o", "x"]\n';

let table;
let browser;
before(async () => {
  // The recordings are dated in the past: kept however old.
  table = await startServer((data) => {
    const folder = path.join(data, 'recordings');
    fs.mkdirSync(folder, { mode: 0o700 });
    fs.writeFileSync(path.join(folder, `${kId}.replay`), kReplay);
    fs.writeFileSync(path.join(folder, `${kId}.cast`), kCast);
    fs.writeFileSync(path.join(folder, 'recordings.index'),
                     `${kId}\t1790000000\t12000000\t4\t0\t1\t${'0'.repeat(32)}\t\tAnn and Dr. No\n`);
  }, ['--keep-recordings-days', '0']);
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(table);
});

const row = (page, number) => page.evaluate((r) => {
  let text = '';
  for (let column = 1; column <= 80; ++column) {
    const { ch } = VondalixPage.test.cell(r, column);
    text += ch === 0 ? ' ' : String.fromCharCode(ch);
  }
  return text.trimEnd();
}, number);
const state = (page) => page.evaluate(() => ({
  playing: VondalixReplay.test.playing(), round: VondalixReplay.test.round(),
  speed: VondalixReplay.test.speed(), time: VondalixReplay.test.time(),
  tones: VondalixPage.test.tonesPlayed(),
}));
const waitForRow = (page, number, text) => page.waitForFunction(([r, want]) => {
  let shown = '';
  for (let column = 1; column <= want.length; ++column) shown += String.fromCharCode(VondalixPage.test.cell(r, column).ch);
  return shown === want;
}, [number, text], { timeout: 60000 });

test('the replay plays, pauses, changes speed and seeks to each round', async () => {
  const page = await openPage(browser, `${table.address}?replay=${kId}`);
  await page.waitForFunction(() => VondalixReplay.test.loaded());
  assert.deepEqual(await page.evaluate(() => VondalixReplay.test.rounds()), [1, 2, 3, 1]);
  // It waits at the start, paused.
  assert.equal(await row(page, 1), 'Title');
  assert.equal((await state(page)).playing, false);

  // Each round sought shows that round's grid, whatever was shown before.
  for (const [label, round, first] of [['2', 2, 'Round 2'], ['1 (game 2)', 1, 'Game 2'],
                                       ['1', 1, 'Round 1'], ['3', 3, 'Round 3']]) {
    await page.selectOption('#replay-round', { label });
    assert.equal(await row(page, 1), first, `round ${label}`);
    assert.equal(await row(page, 2), '', `round ${label}`);
    assert.equal((await state(page)).round, round);
  }

  // Played from round 1, it goes on to round 1's later change; paused, it stays there.
  await page.selectOption('#replay-round', { label: '1' });
  await page.click('#replay-play');
  assert.equal((await state(page)).playing, true);
  await waitForRow(page, 2, 'roll \u00b0\u00b1');
  await page.click('#replay-play');
  const paused = await state(page);
  assert.equal(paused.playing, false);
  assert.equal(paused.round, 1);
  assert.equal((await state(page)).time, paused.time);
  assert.equal(await page.textContent('#replay-play'), 'Play');

  // Faster, it plays on through rounds 2 and 3 and the next game to the end, and stops there.
  await page.selectOption('#replay-speed', '8');
  assert.equal((await state(page)).speed, 8);
  await page.click('#replay-play');
  await waitForRow(page, 3, 'The end');
  await page.waitForFunction(() => !VondalixReplay.test.playing());
  assert.equal((await state(page)).round, 1);
  assert.equal(await row(page, 1), 'Game 2');
  assert.equal(await page.inputValue('#replay-round'), '3', 'the last round is the one chosen');
});

test('the tones stay silent until the person turns them on', async () => {
  const page = await openPage(browser, `${table.address}?replay=${kId}`);
  await page.waitForFunction(() => VondalixReplay.test.loaded());
  assert.equal(await page.getAttribute('#replay-sound', 'aria-pressed'), 'false');
  await page.selectOption('#replay-speed', '8');
  await page.click('#replay-play');
  await waitForRow(page, 2, 'roll \u00b0\u00b1');
  assert.equal((await state(page)).tones, 0, 'a tone sounded before sound was asked for');

  await page.click('#replay-sound');
  assert.equal(await page.getAttribute('#replay-sound', 'aria-pressed'), 'true');
  await page.selectOption('#replay-round', { label: '1' });
  if (!(await state(page)).playing) await page.click('#replay-play');
  await page.waitForFunction(() => VondalixPage.test.tonesPlayed() > 0, null, { timeout: 60000 });
});

test('the list names each recording with its replay and its download', async () => {
  const page = await openPage(browser, `${table.address}?recordings`);
  await page.waitForSelector(`#recordings-list tr[data-id="${kId}"]`);
  const cells = await page.$$eval(`#recordings-list tr[data-id="${kId}"] td`, (tds) => tds.map((td) => td.textContent));
  assert.equal(cells[0], 'Ann and Dr. No');
  assert.equal(cells[2], '4');
  assert.equal(cells[3], '0:12');
  const replay = await page.getAttribute(`#recordings-list tr[data-id="${kId}"] a`, 'href');
  assert.equal(replay, `?replay=${kId}`);
  const cast = await page.evaluate((id) => fetch(`recordings/${id}.cast`).then((reply) => reply.text()), kId);
  assert.equal(cast, kCast);
});

test("the host's switch keeps the table's recording private, and public again", async () => {
  const host = await openPage(browser, table.address);
  await host.click('#host-table');
  await host.waitForSelector('#recording-private');
  for (const wanted of [true, false]) {
    const [reply] = await Promise.all([
      host.waitForResponse((response) => response.url().includes('api/recordings/private')),
      host.click('#recording-private'),
    ]);
    const answer = await reply.json();
    assert.equal(answer.private, wanted);
    assert.equal(answer.recordings, 1, 'the table that plays is recorded');
    assert.equal(await host.isChecked('#recording-private'), wanted);
  }
  // Its "Recordings" link lists the host's own, private ones included.
  const listing = await host.getAttribute('#recording-privacy a', 'href');
  assert.match(listing, /^\?recordings&token=[0-9a-f]+$/);
});

// Plays the host's game against the computer in its page to the end, each prompt that the
// status line names answered by key.
async function playAgainstTheComputer(page) {
  let handled = 0;
  for (let step = 0; step < 5000; ++step) {
    const state = await (await page.waitForFunction((after) => {
      if (VondalixTable.test.over()) return { over: true };
      const count = VondalixTable.test.statuses();
      const text = VondalixTable.test.status();
      return count > after && / to /.test(text) ? { count, text } : null;
    }, handled, { polling: 10, timeout: 60000 })).jsonValue();
    if (state.over) return;
    handled = state.count;
    const prompt = whose(state.text);
    assert.ok(prompt, state.text);
    const press = async (text) => {
      for (const ch of text) await page.keyboard.press(ch === '\r' ? 'Enter' : ch);
    };
    const rowText = async (row) => String.fromCharCode(...await page.evaluate((r) => VondalixPage.test.rowBytes(r), row));
    const answers = {
      'press a key': ' ', 'read the notice': ' ', 'answer the colour question': 'y',
      'choose from the menu': 'P', 'give the starting amount': '10\r', 'give a name': 'Eve\r',
      roll: 'r', 'answer the loan question': 'n', 'answer Play Again': 'n',
    };
    if (prompt.verb === 'choose a die') {
      const dice = await rowText(20);
      await press([6, 18, 28, 40, 51].map((c) => dice[c - 1]).find((ch) => ch >= '1' && ch <= '6' && ch !== '3'));
    } else if (prompt.verb === 'set the new ante') {
      let money = 0;
      for (let row = 7; row <= 9; ++row) {
        if ((await rowText(row)).slice(2).startsWith('Eve ')) money = await numberAt(page, row, 22);
      }
      await press(`${money}\r`);
    } else {
      assert.ok(prompt.verb in answers, `unexpected prompt: ${state.text}`);
      await press(answers[prompt.verb]);
    }
  }
  assert.fail('the game did not end');
}

test("a game played at a table replays in the page to the table's last grid", async () => {
  const host = await openPage(browser, table.address);
  await host.click('#host-table');
  await host.waitForFunction(() => VondalixTable.test.place() === 'host');
  await host.focus('#screen');
  await playAgainstTheComputer(host);
  const last = await grid(host);

  const listed = await host.evaluate(() => fetch('api/recordings').then((reply) => reply.json()));
  const recording = listed.recordings.find((entry) => entry.id !== kId);
  assert.ok(recording, JSON.stringify(listed));
  assert.equal(recording.title, 'Dr. No and Eve');
  const page = await openPage(browser, `${table.address}?replay=${recording.id}`);
  await page.waitForFunction(() => VondalixReplay.test.loaded());
  const rounds = await page.evaluate(() => VondalixReplay.test.rounds());
  assert.equal(rounds.length, recording.rounds);
  // The last round sought, then played through at the fastest speed.
  await page.selectOption('#replay-round', { value: String(rounds.length - 1) });
  assert.equal((await state(page)).round, rounds[rounds.length - 1]);
  await page.selectOption('#replay-speed', '8');
  await page.click('#replay-play');
  await page.waitForFunction(() => !VondalixReplay.test.playing(), null, { timeout: 120000 });
  assert.deepEqual(await grid(page), last);
});
