// The lobby in the page: registering and logging in (the session an HttpOnly, SameSite=Strict
// cookie the page's script cannot read), a name of markup shown as text in both lists, an open table hosted
// from it and listed in another person's page, and watching it from that list; a table of
// another server of the same database joined and watched on that server's page.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('../../web/support');
const { startServer, stopServer } = require('./table_support');

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  await browser.close();
  await stopServer(server);
});

async function openLobby(context) {
  const page = await context.newPage();
  await page.goto(server.address);
  await page.waitForSelector('#lobby summary');
  await page.click('#lobby summary');
  await page.waitForSelector('#lobby-login, #lobby-me');
  return page;
}

const message = (page) => page.evaluate(() => document.getElementById('lobby-message').textContent);

test('register, host an open table, and another person sees it in the lobby and watches', async () => {
  const annContext = await browser.newContext();
  const ann = await openLobby(annContext);
  // A display name of markup: shown as its characters, never made into elements.
  await ann.fill('#lobby-register [name=user]', 'ann');
  await ann.fill('#lobby-register [name=password]', 'correct horse');
  await ann.fill('#lobby-register [name=name]', '<i>x</i>');
  await ann.click('#lobby-register button');
  await ann.waitForSelector('#lobby-me');
  assert.equal(await ann.textContent('#lobby-me'),
               'Logged in as ann, at the table <i>x</i>. Log out');
  assert.equal(await ann.locator('#lobby i').count(), 0);

  // The session: HttpOnly and SameSite=Strict, out of the page's script's reach.
  const cookies = await annContext.cookies();
  assert.equal(cookies.length, 1);
  assert.equal(cookies[0].httpOnly, true);
  assert.equal(cookies[0].sameSite, 'Strict');
  assert.equal(await ann.evaluate(() => document.cookie), '');

  // An open table, hosted from the page: the host is taken to it.
  await ann.check('#host-public');
  await ann.click('#lobby-host');
  // Its first status line follows the table's taking the host in, and so its listing.
  // The click opens the table's own page: wait for its script as well as its state.
  await ann.waitForFunction(() => typeof VondalixTable === 'object' &&
                                  VondalixTable.test.place() === 'host' &&
                                  VondalixTable.test.statuses() > 0);

  // Another person, not logged in, finds it in the lobby and watches.
  const cyContext = await browser.newContext();
  const cy = await openLobby(cyContext);
  await cy.waitForFunction(() => VondalixLobby.test.tables().some((t) => t.actions.includes('watch')));
  const [table] = await cy.evaluate(() => VondalixLobby.test.tables());
  // The host's account name, markup and all, as text in another person's list.
  assert.equal(table.text, "<i>x</i>'s table (open) · 5 seats free · seated: <i>x</i> · 0 watching");
  assert.equal(await cy.locator('#lobby i').count(), 0);
  assert.deepEqual(table.actions, ['join', 'watch']);
  await cy.click('#lobby-tables [data-action=watch]');
  await cy.waitForFunction(() => typeof VondalixTable === 'object' &&
                                 VondalixTable.test.place() === 'watcher');
  await ann.waitForFunction(() => VondalixTable.test.status().includes('1 watching'));
  await annContext.close();
  await cyContext.close();
});

// With two servers on one database, a table the other server holds is listed with that
// server's page, where Join and Watch take the person (the other server here is the page's
// own route, answered by the test).
test('Join and Watch of a table on another server go to that server', async () => {
  const other = 'http://[::1]:8123/';
  for (const [action, token] of [['watch', 'watch-token'], ['join', 'seat-token']]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route('**/api/lobby', (route) => route.fulfill({
      json: { t: 'lobby', tables: [{
        id: 'a1', visibility: 'public', host: 'Ann', seats: 3, seated: ['Ann'], free: 2,
        watchers: 1, mine: false, join: 'seat-token', watch: 'watch-token', server: other,
        resumable: false,
      }] },
    }));
    await page.route((url) => url.href.startsWith(other),
                     (route) => route.fulfill({ contentType: 'text/html', body: 'there' }));
    await page.goto(server.address);
    await page.waitForSelector('#lobby summary');
    await page.click('#lobby summary');
    await page.waitForFunction(() => VondalixLobby.test.tables().length === 1);
    const [table] = await page.evaluate(() => VondalixLobby.test.tables());
    assert.equal(table.text, "Ann's table (open) · 3 players · 2 seats free · seated: Ann · 1 watching · on another server");
    assert.deepEqual(table.actions, ['join', 'watch']);
    await Promise.all([
      page.waitForURL((url) => url.href === `${other}?table=${token}`),
      page.click(`#lobby-tables [data-action=${action}]`),
    ]);
    await context.close();
  }
});

test('a wrong password is told in the lobby; the right one logs in, and logging out ends it', async () => {
  const context = await browser.newContext();
  const made = await context.request.post(`${server.address}api/register`, {
    data: { user: 'bob', password: 'correct horse', name: 'Bob' },
    headers: { Origin: server.address.replace(/\/$/, '') },
  });
  assert.equal(made.status(), 200);
  await context.clearCookies();
  const page = await openLobby(context);
  await page.fill('#lobby-login [name=user]', 'bob');
  await page.fill('#lobby-login [name=password]', 'not it');
  await page.click('#lobby-login button');
  await page.waitForFunction(() => document.getElementById('lobby-message').textContent !== '');
  assert.equal(await message(page), 'Wrong user name or password.');
  await page.fill('#lobby-login [name=password]', 'correct horse');
  await page.click('#lobby-login button');
  await page.waitForSelector('#lobby-me');
  assert.equal(await message(page), 'Logged in as bob.');
  // "Your games" belongs to a logged-in person, empty before a game.
  await page.waitForFunction(() => VondalixLobby.test.results().length === 1);
  assert.equal((await page.evaluate(() => VondalixLobby.test.results()))[0].text, 'No finished game yet.');
  await page.click('#lobby-logout');
  await page.waitForSelector('#lobby-login');
  assert.equal(await page.isHidden('#lobby-results'), true);
  // The session is over at the server as well.
  const me = await context.request.get(`${server.address}api/me`);
  assert.deepEqual(await me.json(), { t: 'me' });
  await context.close();
});
