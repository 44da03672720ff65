// "Your games" in the lobby: a person's recordings, put in the server's data folder beforehand
// (Ann hosted one and sat at Bob's private one; a third is neither's), each with its replay and
// its two downloads, a title of markup shown as text, and the owner's switch that keeps a
// recording private and lists it again, as another person's page then finds it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('../../web/support');
const { startServer, stopServer, openPage } = require('./table_support');

// The first two accounts registered are 1 and 2: Ann, then Bob.
const kAnns = 'aaaaaaaaaaaaaaa1';
const kBobs = 'bbbbbbbbbbbbbbb2';
const kOthers = 'ccccccccccccccc3';
const kReplay = [
  JSON.stringify({ replay: 1, width: 80, height: 25, timestamp: 1790000000 }),
  JSON.stringify({ t: 0, key: true, runs: [[1, 1, 7, 0, 'Title']], cursor: [1, 1, false] }),
  JSON.stringify({ t: 0.5, round: 1 }),
  JSON.stringify({ t: 0.5, key: true, runs: [[1, 1, 14, 1, 'Round 1']], cursor: [1, 1, false] }),
].join('\n') + '\n';
const kCast = '{"version": 2, "width": 80, "height": 25, "timestamp": 1790000000}\n[0.000000, "o", "x"]\n';
// id, began, length, rounds, private, finished, host key, owner, title, table, seated
const line = (id, began, isPrivate, owner, title, seated) =>
  [id, began, 4000000, 2, isPrivate, 1, '0'.repeat(32), owner, title, `table-${id}`, seated].join('\t');

let server;
let browser;
before(async () => {
  // The recordings are dated in the past: kept however old.
  server = await startServer((data) => {
    const folder = path.join(data, 'recordings');
    fs.mkdirSync(folder, { mode: 0o700 });
    for (const id of [kAnns, kBobs, kOthers]) {
      fs.writeFileSync(path.join(folder, `${id}.replay`), kReplay);
      fs.writeFileSync(path.join(folder, `${id}.cast`), kCast);
    }
    fs.writeFileSync(path.join(folder, 'recordings.index'), [
      line(kAnns, 1790000000, 0, 1, '<b>Ann</b> and Bob', '1,2'),
      line(kBobs, 1790000500, 1, 2, 'Bob and Ann', '2,1'),
      line(kOthers, 1790000900, 1, 3, 'Cy and Dee', '3'),
    ].join('\n') + '\n');
  }, ['--keep-recordings-days', '0']);
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(server);
});

async function registered(user) {
  const page = await openPage(browser, server.address);
  await page.click('#lobby summary');
  await page.waitForSelector('#lobby-register');
  await page.fill('#lobby-register [name=user]', user);
  await page.fill('#lobby-register [name=password]', 'correct horse');
  await page.fill('#lobby-register [name=name]', user);
  await page.click('#lobby-register button');
  await page.waitForSelector('#lobby-me');
  return page;
}

const games = (page) => page.evaluate(() => VondalixLobby.test.results());
const listedToAnyone = async (page) => {
  const answer = await page.evaluate(() => fetch('api/recordings', { credentials: 'omit' }).then((r) => r.json()));
  return answer.recordings.map((recording) => recording.id);
};

test("one's own games link their replays and downloads, and the owner keeps one private", async () => {
  const ann = await registered('ann');
  await registered('bob');
  await ann.evaluate(() => VondalixLobby.test.update());
  await ann.waitForFunction(() => VondalixLobby.test.results().length === 2);
  const [bobs, anns] = await games(ann);
  // Newest first; the third is neither's, and private.
  assert.equal(bobs.recording, kBobs);
  assert.equal(anns.recording, kAnns);
  assert.match(anns.text, /not finished, 2 rounds: <b>Ann<\/b> and Bob Replay asciicast replay file Private$/);
  assert.equal(await ann.locator('#lobby-results b').count(), 0, 'a title is text, never markup');
  assert.deepEqual(anns.links, [
    { text: 'Replay', href: `?replay=${kAnns}`, download: null },
    { text: 'asciicast', href: `recordings/${kAnns}.cast`, download: `vondalix-${kAnns}.cast` },
    { text: 'replay file', href: `recordings/${kAnns}.replay`, download: `vondalix-${kAnns}.replay` },
  ]);
  assert.equal(anns.private, false);
  // Bob's is private and his to switch: Ann, seated at it, sees it with no switch.
  assert.equal(bobs.private, undefined);
  assert.match(bobs.text, /Bob and Ann Replay asciicast replay file \(private\)$/);

  // Each link of a private game of hers opens for her, and for no one else.
  for (const href of [`recordings/${kBobs}.cast`, `recordings/${kBobs}.replay`]) {
    assert.equal(await ann.evaluate((h) => fetch(h).then((r) => r.status), href), 200, href);
    assert.equal(await ann.evaluate((h) => fetch(h, { credentials: 'omit' }).then((r) => r.status), href), 404, href);
  }

  // Ann's switch: private, then listed again; another person's page follows.
  const cy = await openPage(browser, server.address);
  assert.deepEqual(await listedToAnyone(cy), [kAnns]);
  for (const wanted of [true, false]) {
    const [reply] = await Promise.all([
      ann.waitForResponse((response) => response.url().includes('api/recordings/private')),
      ann.click(`#lobby-results [data-recording="${kAnns}"] [data-action=private]`),
    ]);
    assert.equal(reply.status(), 200);
    assert.equal((await games(ann))[1].private, wanted);
    assert.deepEqual(await listedToAnyone(cy), wanted ? [] : [kAnns]);
    // Kept at the server: a fresh list shows it so.
    await ann.evaluate(() => VondalixLobby.test.update());
    assert.equal((await games(ann))[1].private, wanted);
  }

  // The replay link plays it in the page.
  await ann.click(`#lobby-results [data-recording="${kAnns}"] a[href^="?replay="]`);
  await ann.waitForFunction(() => typeof VondalixReplay === 'object' && VondalixReplay.test.loaded());
  assert.deepEqual(await ann.evaluate(() => VondalixReplay.test.rounds()), [1]);
});

test("a switch the server refuses is put back, with the server's line", async () => {
  const bob = await openPage(browser, server.address);
  await bob.click('#lobby summary');
  await bob.waitForSelector('#lobby-login');
  await bob.fill('#lobby-login [name=user]', 'bob');
  await bob.fill('#lobby-login [name=password]', 'correct horse');
  await bob.click('#lobby-login button');
  await bob.waitForFunction(() => VondalixLobby.test.results().some((game) => game.private === true));
  const line = "The recording's setting cannot be saved just now: try again later.";
  await bob.route('**/api/recordings/private*', (route) => route.fulfill({
    status: 503, contentType: 'application/json', body: JSON.stringify({ t: 'error', text: line }),
  }));
  await bob.click(`#lobby-results [data-recording="${kBobs}"] [data-action=private]`);
  await bob.waitForFunction((want) => document.getElementById('lobby-message').textContent === want, line);
  assert.equal((await games(bob)).find((game) => game.recording === kBobs).private, true);
});
