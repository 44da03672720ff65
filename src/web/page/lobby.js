// The lobby of vondalix-server, in the page's bar where a table server serves the page: log in
// or register, the open tables (join or watch one), hosting a table open to all or by link, and
// a person's own games with their results. Everything it shows is set as text (textContent),
// never as markup, since names and tables come from other people.
'use strict';

const VondalixLobby = (() => {
  const $ = (id) => document.getElementById(id);
  let me = { t: 'me' };
  let tables = [];
  let results = [];
  let unfinished = [];  // the person's recordings of games with no result
  let refresh = null;

  const style = document.createElement('style');
  style.textContent = `
#lobby > div { position: absolute; bottom: 2.2em; left: 0; right: 0; max-height: 70vh; overflow: auto; background: #111; color: #ccc; border-top: 1px solid #444; padding: 6px 10px; font-size: 14px; z-index: 5; }
#lobby form { display: flex; flex-wrap: wrap; gap: 4px 8px; align-items: center; margin: 4px 0; }
#lobby input[type=text], #lobby input[type=password] { width: 10em; background: #000; color: #ccc; border: 1px solid #444; }
#lobby textarea { width: 30em; height: 3em; background: #000; color: #ccc; border: 1px solid #444; }
#lobby ul { margin: 2px 0; padding-left: 1.2em; }
#lobby .lobby-message { color: #fc5; display: block; min-height: 1.2em; }
#lobby h2 { font-size: 15px; margin: 8px 0 2px; }
#lobby li button, #lobby label + button { margin-left: 6px; }
#lobby .lobby-recording a { color: #8cf; }
`;
  document.head.appendChild(style);

  function element(tag, text, attributes = {}) {
    const made = document.createElement(tag);
    if (text !== undefined && text !== null) made.textContent = String(text);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
    return made;
  }

  function field(name, label, type = 'text', extra = {}) {
    const wrapper = element('label', `${label} `);
    const input = element('input', null, { name, type, autocomplete: 'off', ...extra });
    wrapper.appendChild(input);
    return wrapper;
  }

  function say(text) { $('lobby-message').textContent = text; }

  // A JSON request to the server; its answer, or an error with the server's one line.
  async function api(path, body) {
    const options = body === undefined ? {} : {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    };
    const reply = await fetch(path, { credentials: 'same-origin', ...options });
    let answer = null;
    try { answer = await reply.json(); } catch (error) { answer = null; }
    if (!reply.ok) throw new Error(answer && answer.text ? answer.text : `The server answered ${reply.status}.`);
    return answer;
  }

  function formOf(id, fields, button, submit) {
    const form = element('form', null, { id });
    for (const made of fields) form.appendChild(made);
    form.appendChild(element('button', button, { type: 'submit' }));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const values = Object.fromEntries(new FormData(form).entries());
      submit(values).catch((error) => say(error.message));
    });
    return form;
  }

  function showAccount() {
    const account = $('lobby-account');
    account.textContent = '';
    if (!me.user) {
      account.appendChild(formOf('lobby-login', [
        field('user', 'User name', 'text', { autocomplete: 'username', maxlength: '32' }),
        field('password', 'Password', 'password', { autocomplete: 'current-password' }),
      ], 'Log in', async (values) => {
        me = await api('api/login', values);
        say(`Logged in as ${me.user}.`);
        await update();
      }));
      account.appendChild(formOf('lobby-register', [
        field('user', 'New user name', 'text', { autocomplete: 'username', maxlength: '32' }),
        field('password', 'Password', 'password', { autocomplete: 'new-password' }),
        field('name', 'Name at the table', 'text', { maxlength: '9' }),
      ], 'Register', async (values) => {
        me = await api('api/register', values);
        say(`Registered and logged in as ${me.user}.`);
        await update();
      }));
      return;
    }
    const line = element('p', null, { id: 'lobby-me' });
    line.appendChild(document.createTextNode(`Logged in as ${me.user}, at the table ${me.name}. `));
    const out = element('button', 'Log out', { type: 'button', id: 'lobby-logout' });
    out.addEventListener('click', () => api('api/logout', {}).then(() => {
      me = { t: 'me' };
      results = [];
      unfinished = [];
      say('Logged out.');
      return update();
    }).catch((error) => say(error.message)));
    line.appendChild(out);
    account.appendChild(line);
    account.appendChild(formOf('lobby-rename', [field('name', 'Name at the table', 'text', { maxlength: '9' })],
      'Change', async (values) => {
        me = await api('api/name', values);
        say(`Your name at the table is now ${me.name}.`);
        showAccount();
      }));
    account.appendChild(element('h2', 'SSH keys'));
    const keys = element('ul', null, { id: 'lobby-keys' });
    for (const key of me.keys || []) {
      const item = element('li', key.length > 60 ? `${key.slice(0, 40)}…${key.slice(-16)}` : key);
      const remove = element('button', 'Remove', { type: 'button' });
      remove.addEventListener('click', () => api('api/keys/remove', { key }).then((answer) => {
        me = answer;
        showAccount();
      }).catch((error) => say(error.message)));
      item.appendChild(remove);
      keys.appendChild(item);
    }
    account.appendChild(keys);
    const keyForm = element('form', null, { id: 'lobby-add-key' });
    const keyText = element('textarea', null, { name: 'key', 'aria-label': 'A public key: one line of a .pub file' });
    keyForm.appendChild(keyText);
    keyForm.appendChild(element('button', 'Add key', { type: 'submit' }));
    keyForm.addEventListener('submit', (event) => {
      event.preventDefault();
      api('api/keys', { key: keyText.value.trim() }).then((answer) => {
        me = answer;
        say('The key is added: ssh with your user name logs in with it.');
        showAccount();
      }).catch((error) => say(error.message));
    });
    account.appendChild(keyForm);
  }

  // A table that another server holds is joined on that server's page.
  const tableAddress = (token, server) => (server
    ? new URL(`?table=${encodeURIComponent(token)}`, server).href
    : `${window.location.origin}${window.location.pathname}?table=${encodeURIComponent(token)}`);

  function describe(table) {
    const host = table.host ? `${table.host}'s table` : 'A new table';
    const parts = [`${host} (${table.visibility === 'public' ? 'open' : 'private'})`];
    if (table.seats > 0) parts.push(`${table.seats} players`);
    parts.push(`${table.free} ${table.free === 1 ? 'seat' : 'seats'} free`);
    if (table.seated.length > 0) parts.push(`seated: ${table.seated.join(', ')}`);
    parts.push(`${table.watchers} watching`);
    if (table.server) parts.push('on another server');
    if (table.resumable) parts.push('stopped: Back to it resumes it');
    return parts.join(' · ');
  }

  function showTables() {
    const list = $('lobby-tables');
    list.textContent = '';
    if (tables.length === 0) list.appendChild(element('li', 'No table is open just now.'));
    for (const table of tables) {
      const item = element('li', describe(table));
      item.dataset.id = table.id;
      if (table.join) {
        const join = element('button', table.mine ? 'Back to it' : 'Join', { type: 'button', 'data-action': 'join' });
        join.addEventListener('click', () => window.location.assign(tableAddress(table.join, table.server)));
        item.appendChild(join);
      }
      if (table.watch) {
        const watch = element('button', 'Watch', { type: 'button', 'data-action': 'watch' });
        watch.addEventListener('click', () => window.location.assign(tableAddress(table.watch, table.server)));
        item.appendChild(watch);
      }
      list.appendChild(item);
    }
  }

  // A game's recording: its replay, its two downloads, and for its owner the switch that keeps
  // it private (listed and served only to its players) or lists it for everyone.
  function recordingLinks(item, recording) {
    const links = element('span', null, { class: 'lobby-recording' });
    links.dataset.recording = recording.id;
    const link = (text, href, download) => {
      const made = element('a', text, download ? { href, download } : { href });
      links.append(' ', made);
    };
    link('Replay', `?replay=${encodeURIComponent(recording.id)}`);
    link('asciicast', `recordings/${encodeURIComponent(recording.id)}.cast`, `vondalix-${recording.id}.cast`);
    link('replay file', `recordings/${encodeURIComponent(recording.id)}.replay`, `vondalix-${recording.id}.replay`);
    if (recording.mine) {
      const label = element('label', 'Private');
      const box = element('input', null, { type: 'checkbox', 'data-action': 'private' });
      box.checked = recording.private;
      label.prepend(box);
      box.addEventListener('change', () => {
        const wanted = box.checked;
        fetch(`api/recordings/private?id=${encodeURIComponent(recording.id)}&private=${wanted ? 1 : 0}`,
              { method: 'POST', credentials: 'same-origin' }).then(async (reply) => {
          if (!reply.ok) {
            let answer = null;
            try { answer = await reply.json(); } catch (error) { answer = null; }
            throw new Error(answer && answer.text ? answer.text : `The server answered ${reply.status}.`);
          }
          recording.private = wanted;
          say(wanted ? 'The recording is private: only you and its players see it.'
                     : 'The recording is listed for everyone.');
        }).catch((error) => {
          box.checked = !wanted;
          say(error.message);
        });
      });
      links.append(' ', label);
    } else if (recording.private) {
      links.append(' (private)');
    }
    item.appendChild(links);
  }

  function showResults() {
    const section = $('lobby-results');
    section.hidden = !me.user;
    const list = $('lobby-results-list');
    list.textContent = '';
    if (me.user && results.length === 0 && unfinished.length === 0) list.appendChild(element('li', 'No finished game yet.'));
    for (const result of results) {
      const when = new Date(result.finishedAt / 1000).toLocaleString();
      const seats = result.seats.map((seat) => `${seat.name} $${seat.money}${seat.mine ? ' (you)' : ''}`).join(', ');
      const item = element('li', `${when}: ${result.winner} won in round ${result.round}, ${result.players} players: ${seats}`);
      // The game's own name, for a link to its recording.
      item.dataset.game = result.game;
      if (result.recording) recordingLinks(item, result.recording);
      list.appendChild(item);
    }
    // Games with no result: saved, and not finished.
    for (const recording of unfinished) {
      const when = new Date(recording.started * 1000).toLocaleString();
      const rounds = `${recording.rounds} ${recording.rounds === 1 ? 'round' : 'rounds'}`;
      const item = element('li', `${when}: not finished, ${rounds}: ${recording.title}`);
      recordingLinks(item, recording);
      list.appendChild(item);
    }
  }

  async function update() {
    showAccount();
    const listed = await api('api/lobby');
    tables = listed.tables;
    showTables();
    const mine = me.user ? await api('api/results') : { results: [], recordings: [] };
    results = mine.results;
    unfinished = mine.recordings || [];
    showResults();
  }

  function build() {
    const lobby = element('details', null, { id: 'lobby' });
    lobby.appendChild(element('summary', 'Lobby'));
    const body = element('div');
    body.appendChild(element('output', null, { id: 'lobby-message', class: 'lobby-message', role: 'status' }));
    body.appendChild(element('section', null, { id: 'lobby-account', 'aria-label': 'Your account' }));
    const host = element('label');
    host.appendChild(element('input', null, { type: 'checkbox', id: 'host-public' }));
    host.appendChild(document.createTextNode(' Host open tables, listed here for anyone to join'));
    body.appendChild(host);
    // The bar's own "Host a table", from here too, where the panel covers the bar.
    const hostButton = element('button', 'Host a table', { type: 'button', id: 'lobby-host' });
    hostButton.addEventListener('click', () => {
      const hosting = $('host-table');
      if (hosting !== null) hosting.click();
    });
    body.appendChild(hostButton);
    body.appendChild(element('h2', 'Open tables'));
    body.appendChild(element('ul', null, { id: 'lobby-tables' }));
    const mine = element('section', null, { id: 'lobby-results', 'aria-label': 'Your games' });
    mine.appendChild(element('h2', 'Your games'));
    mine.appendChild(element('ul', null, { id: 'lobby-results-list' }));
    body.appendChild(mine);
    lobby.appendChild(body);
    lobby.addEventListener('toggle', () => {
      clearInterval(refresh);
      refresh = null;
      if (!lobby.open) return;
      update().catch((error) => say(error.message));
      // While it is open the list stays fresh; closed, it asks nothing.
      refresh = setInterval(() => api('api/lobby').then((listed) => {
        tables = listed.tables;
        showTables();
      }).catch(() => {}), 5000);
    });
    $('bar').prepend(lobby);
  }

  async function start() {
    build();
    me = await api('api/me');
    showAccount();
  }

  return {
    start: () => start().catch(() => {}),
    visibility: () => ($('host-public') && $('host-public').checked ? 'public' : 'private'),
    test: {
      me: () => me,
      tables: () => [...document.querySelectorAll('#lobby-tables li')].map((item) => ({
        id: item.dataset.id, text: item.firstChild ? item.firstChild.textContent : '',
        actions: [...item.querySelectorAll('button')].map((button) => button.dataset.action),
      })),
      results: () => [...document.querySelectorAll('#lobby-results-list li')].map((item) => ({
        game: item.dataset.game, text: item.textContent,
        recording: item.querySelector('[data-recording]') ? item.querySelector('[data-recording]').dataset.recording : undefined,
        links: [...item.querySelectorAll('a')].map((a) => ({ text: a.textContent, href: a.getAttribute('href'), download: a.getAttribute('download') })),
        private: item.querySelector('[data-action=private]') ? item.querySelector('[data-action=private]').checked : undefined,
      })),
      update: () => update(),
    },
  };
})();
