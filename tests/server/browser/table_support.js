// What the table server's browser tests share: the real server on free loopback ports with its
// data in a scratch folder, pages opened in contexts of their own, a page's whole grid, and who
// is to do what by a status line.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { kSite, scratchFolder } = require('../../web/support');

const kProgram = process.env.VONDALIX_SERVER_PROGRAM ||
                 path.join(__dirname, '..', '..', '..', 'build-server', 'vondalix-server');

// Starts the server and resolves once it accepts connections, with its HTTP address and SSH
// port, from its one line "vondalix-server: http://127.0.0.1:PORT/ and ssh -p PORT play@…".
// `prepare` may put files in its data folder first.
async function startServer(prepare = () => {}) {
  const data = scratchFolder();
  prepare(data);
  const server = childProcess.spawn(kProgram, ['--http-port', '0', '--ssh-port', '0', '--site',
                                               kSite, '--data', data, '--time-scale', '50'],
                                    { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', (code) => reject(new Error(`the server ended: ${code}`)));
  });
  return {
    server,
    data,
    address: line.match(/http:\/\/\S+/)[0],
    sshPort: Number(line.match(/ssh -p (\d+)/)[1]),
  };
}

// Ends the server by SIGTERM, as an operator does, and removes its data.
async function stopServer({ server, data }) {
  server.kill('SIGTERM');
  await new Promise((resolve) => server.once('exit', resolve));
  fs.rmSync(data, { recursive: true, force: true });
}

async function openPage(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  return page;
}

// The page's 80×25 grid as character, foreground and background of every cell.
const grid = (page) => page.evaluate(() => {
  const cells = [];
  for (let row = 1; row <= 25; ++row) {
    for (let column = 1; column <= 80; ++column) {
      const { ch, fg, bg } = VondalixPage.test.cell(row, column);
      cells.push(ch, fg, bg);
    }
  }
  return cells;
});

// Who is to do what, from the part of a status line that names the prompt.
function whose(text) {
  for (const part of text.split(' \u00b7 ')) {
    const at = part.indexOf(' to ');
    if (at >= 0 && !part.includes('(')) return { who: part.slice(0, at), verb: part.slice(at + 4) };
  }
  return null;
}

module.exports = { startServer, stopServer, openPage, grid, whose };
