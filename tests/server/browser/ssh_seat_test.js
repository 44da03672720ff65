// A seat over SSH and one in a browser at one table: the host plays in a chromium page, Bob
// with the OpenSSH client (`ssh -tt`), whose keys are written to it as typed; a watcher's page
// says whose prompt waits, and the host's page shows the watcher's grid at every prompt.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launch, scratchFolder, numberAt } = require('../../web/support');
const { startServer, stopServer, openPage, grid, whose } = require('./table_support');

let table;
let address;
let sshPort;
let browser;
before(async () => {
  table = await startServer();
  ({ address, sshPort } = table);
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(table);
});

const open = (url) => openPage(browser, url);

// The OpenSSH client at the lobby, with a pty asked of the server (-tt) and its keys written to
// it; what it receives is kept.
function ssh() {
  const home = scratchFolder();
  const client = childProcess.spawn('ssh', [
    '-tt', '-e', 'none', '-F', '/dev/null', '-o', `UserKnownHostsFile=${path.join(home, 'known_hosts')}`,
    '-o', 'StrictHostKeyChecking=no', '-o', 'BatchMode=yes', '-o', 'LogLevel=ERROR',
    '-p', String(sshPort), 'play@127.0.0.1'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const seen = { text: '', ended: null };
  client.stdout.on('data', (bytes) => { seen.text += bytes.toString('utf8'); });
  client.once('exit', (code) => { seen.ended = code; });
  const waitFor = async (test) => {
    for (let i = 0; i < 3000 && !test(seen); ++i) await new Promise((r) => setTimeout(r, 10));
    return test(seen);
  };
  return { client, seen, waitFor, home };
}

test('a seat over SSH and the host in a page play a game', async () => {
  const host = await open(address);
  await host.click('#host-table');
  await host.waitForFunction(() => VondalixTable.test.links().length === 7);
  const links = await host.evaluate(() => VondalixTable.test.links());
  const link = (label) => links.find((entry) => entry.label === label).address;
  const watcher = await open(link('Watch'));

  const bob = ssh();
  assert.ok(await bob.waitFor((s) => s.text.includes('Your choice: ')), bob.seen.text);
  // The seat's link, as pasted at the lobby's code.
  bob.client.stdin.write(`j${new URL(link('Seat 2')).searchParams.get('table')}\r`);
  assert.ok(await bob.waitFor((s) => s.text.includes('\x1b]2;seat 2')), bob.seen.text);

  const people = { 'the host': 'host', Ann: 'host', 'seat 2': 'bob', Bob: 'bob' };
  const names = { 'the host': 'Ann', 'seat 2': 'Bob' };
  let handled = 0;
  let bobAnswers = 0;
  for (let step = 0; step < 3000; ++step) {
    const handle = await watcher.waitForFunction((after) => {
      if (VondalixTable.test.over()) return { over: true };
      const count = VondalixTable.test.statuses();
      const text = VondalixTable.test.status();
      return count > after && / to /.test(text) ? { count, text } : null;
    }, handled, { polling: 10, timeout: 60000 });
    const state = await handle.jsonValue();
    if (state.over) break;
    handled = state.count;
    const prompt = whose(state.text);
    assert.ok(prompt, state.text);
    const at = await watcher.evaluate(() => VondalixTable.test.version());
    const expected = await grid(watcher);
    await host.waitForFunction((v) => VondalixTable.test.version() >= v, at, { polling: 10 });
    assert.deepEqual(await grid(host), expected, `the views differ at version ${at}`);

    const who = people[prompt.who];
    assert.ok(who, `nobody plays ${prompt.who}`);
    const press = async (text) => {
      if (who === 'bob') {
        bob.client.stdin.write(text);
        ++bobAnswers;
        return;
      }
      for (const ch of text) await host.keyboard.press(ch === '\r' ? 'Enter' : ch);
    };
    switch (prompt.verb) {
      case 'press a key': await press(' '); break;
      case 'answer the colour question': await press('y'); break;
      case 'choose from the menu': await press('N'); break;
      case 'give the number of players': await press('2'); break;
      case 'give the starting amount': await press('10\r'); break;
      case 'give a name': await press(`${names[prompt.who]}\r`); break;
      case 'roll': await press('r'); break;
      case 'choose a die': {
        const row = String.fromCharCode(...await watcher.evaluate(() => VondalixPage.test.rowBytes(20)));
        const die = [6, 18, 28, 40, 51].map((c) => row[c - 1]).find((ch) => ch >= '1' && ch <= '6' && ch !== '3');
        await press(die);
        break;
      }
      case 'answer the loan question': await press('n'); break;
      case 'set the new ante': {
        let money = 0;
        for (let row = 7; row <= 8; ++row) {
          const text = String.fromCharCode(...await watcher.evaluate((r) => VondalixPage.test.rowBytes(r), row));
          if (text.slice(2).startsWith(`${prompt.who} `)) money = await numberAt(watcher, row, 22);
        }
        await press(`${money}\r`);
        break;
      }
      case 'answer Play Again': await press('n'); break;
      default: assert.fail(`unexpected prompt: ${state.text}`);
    }
  }
  assert.ok(bobAnswers > 3, `Bob answered ${bobAnswers} prompts`);
  // The table's end takes the terminal back to the lobby, where Q leaves.
  assert.ok(await bob.waitFor((s) => s.text.lastIndexOf('Your choice: ') > s.text.lastIndexOf('\x1b]2;')),
            bob.seen.text.slice(-2000));
  bob.client.stdin.write('q');
  assert.ok(await bob.waitFor((s) => s.ended !== null));
  assert.equal(bob.seen.ended, 0);
  fs.rmSync(bob.home, { recursive: true, force: true });
  assert.ok(fs.statSync(path.join(table.data, 'kwfame.rdb')).size > 0);
});
