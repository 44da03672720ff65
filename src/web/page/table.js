// The page at a table of vondalix-server: the server runs the game and sends its grid, status,
// tones and lines over a WebSocket; this page draws them with page.js's renderer and sends the
// keys. Without a table in its address, it offers "Host a table" where a table server serves
// the page, and otherwise does nothing.
'use strict';

const VondalixTable = (() => {
  const kReaderLines = 200;
  const token = new URLSearchParams(window.location.search).get('table');
  const $ = (id) => document.getElementById(id);

  const style = document.createElement('style');
  style.textContent = `
#table-panel { flex: none; padding: 2px 8px; font-size: 14px; color: #ccc; }
#table-panel[hidden] { display: none; }
#table-status { display: block; min-height: 1.3em; color: #fff; }
#table-links { display: flex; flex-wrap: wrap; gap: 4px 12px; margin: 2px 0 0; padding: 0; list-style: none; }
#table-links li { display: flex; gap: 4px; align-items: center; }
#table-links input { width: 22em; font-family: monospace; background: #111; color: #ccc; border: 1px solid #444; }
#table-links .note { color: #aa5; }
#table-back { color: #5ff; }
`;
  document.head.appendChild(style);

  // A line of its own between the grid and the page's bar: the status, then the host's links.
  function panel() {
    let element = $('table-panel');
    if (element !== null) return element;
    element = document.createElement('section');
    element.id = 'table-panel';
    element.setAttribute('aria-label', 'The table');
    const status = document.createElement('output');
    status.id = 'table-status';
    status.setAttribute('role', 'status');
    element.appendChild(status);
    const links = document.createElement('ul');
    links.id = 'table-links';
    links.hidden = true;
    element.appendChild(links);
    $('bar').before(element);
    // The grid fits the room left, again whenever the panel grows or shrinks: the host's links
    // come after the first status, and a long status wraps.
    window.dispatchEvent(new Event('resize'));
    new ResizeObserver(() => window.dispatchEvent(new Event('resize'))).observe(element);
    return element;
  }

  function setStatus(text) {
    panel();
    $('table-status').textContent = text;
  }

  // Once the table is over for this page (it ended, or the link was refused), the way back to
  // the server's own page: its lobby and "Host a table".
  function offerWayBack() {
    if ($('table-back') !== null) return;
    const back = document.createElement('a');
    back.id = 'table-back';
    back.href = window.location.pathname;
    back.textContent = 'Back to the lobby';
    panel().appendChild(back);
  }

  const linkAddress = (linkToken) =>
    `${window.location.origin}${window.location.pathname}?table=${linkToken}`;

  function showLinks(links) {
    panel();
    const list = $('table-links');
    list.textContent = '';
    for (const link of links) {
      const item = document.createElement('li');
      item.dataset.label = link.label;
      const label = document.createElement('label');
      label.textContent = link.label;
      const field = document.createElement('input');
      field.readOnly = true;
      field.value = linkAddress(link.token);
      field.setAttribute('aria-label', `${link.label} link`);
      field.addEventListener('focus', () => field.select());
      label.appendChild(field);
      item.appendChild(label);
      const code = document.createElement('span');
      code.className = 'code';
      code.textContent = link.code;
      code.title = 'Join code';
      item.appendChild(code);
      if (navigator.clipboard) {
        const copy = document.createElement('button');
        copy.type = 'button';
        copy.textContent = 'Copy';
        copy.addEventListener('click', () => navigator.clipboard.writeText(field.value).catch(() => {}));
        item.appendChild(copy);
      }
      if (link.note) {
        const note = document.createElement('span');
        note.className = 'note';
        note.textContent = link.note;
        item.appendChild(note);
      }
      list.appendChild(item);
    }
    list.hidden = links.length === 0;
    if (typeof VondalixReplay === 'object') VondalixReplay.offerPrivacy(list, token);
  }

  // ---- The screen-reader lines, into the page's log.
  let openLine = null;
  function readerLine(kind, text) {
    const reader = $('reader-lines');
    if (kind === 'answered') {
      if (openLine !== null) openLine.data = text;
      openLine = null;
      return;
    }
    const line = document.createElement('div');
    const node = document.createTextNode(text);
    line.appendChild(node);
    reader.appendChild(line);
    while (reader.childElementCount > kReaderLines) reader.firstElementChild.remove();
    openLine = kind === 'asked' ? node : null;
  }

  // ---- The grid: the table's cells, kept here and drawn whole by page.js.
  const cells = new Uint8Array(25 * 80 * 3);
  let version = 0;
  let cursor = [1, 1, false];
  function setCell(index, ch, attribute) {
    cells[index * 3] = ch;
    cells[index * 3 + 1] = attribute & 31;
    cells[index * 3 + 2] = (attribute >> 5) & 7;
  }
  function draw() { VondalixPage.present(cells, cursor[0], cursor[1], cursor[2]); }

  let characters = null;  // character -> code page 437 byte
  function useTables(message) {
    VondalixPage.useTables(message.glyphs, message.colours);
    characters = new Map();
    message.glyphs.forEach((code, byte) => {
      if (byte > 0 && byte < 255 && !characters.has(code)) characters.set(code, byte);
    });
    const noForm = message.noForm << 8;
    VondalixPage.sendKeysTo(send, (code) => (characters.has(code) ? characters.get(code) : noForm));
  }

  // ---- The connection, taken up again when it drops, until the table says it is over.
  let socket = null;
  let over = false;
  let retry = 500;
  let place = '';
  const test = { statuses: 0, messages: 0 };

  function send(key) {
    if (socket !== null && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify({ t: 'key', k: key }));
    }
  }

  function handle(message) {
    ++test.messages;
    switch (message.t) {
      case 'hello':
        useTables(message);
        break;
      case 'joined':
        place = message.place;
        retry = 500;
        document.title = place === 'watcher' ? 'Vondalix (watching)' : 'Vondalix (at a table)';
        break;
      case 'grid':
        for (let i = 0; i < 2000; ++i) setCell(i, message.cells[2 * i], message.cells[2 * i + 1]);
        version = message.v;
        cursor = message.cursor;
        draw();
        break;
      case 'change':
        for (let i = 0; i + 2 < message.cells.length; i += 3) {
          setCell(message.cells[i], message.cells[i + 1], message.cells[i + 2]);
        }
        version = message.v;
        cursor = message.cursor;
        draw();
        break;
      case 'status':
        ++test.statuses;
        setStatus(message.text);
        break;
      case 'line':
        readerLine(message.kind, message.text);
        break;
      case 'tone':
        VondalixPage.playTone(message.f, VondalixPage.now() + message.delay / 1000,
                              message.duration / 1000);
        break;
      case 'links':
        showLinks(message.links);
        break;
      case 'end':
        over = true;
        setStatus(message.text);
        VondalixPage.notice(`table-${message.why}`, message.text);
        offerWayBack();
        break;
      case 'error':
        VondalixPage.notice(`table-error-${message.text}`, message.text);
        if (place === '') {
          over = true;  // refused: no retrying, and the status line says why, not "Joining"
          setStatus(message.text);
          offerWayBack();
        }
        break;
      default:
        break;
    }
  }

  function connect() {
    const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${window.location.host}/ws?table=${encodeURIComponent(token)}`);
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      // Messages that queued up at the server come as one array.
      for (const one of Array.isArray(message) ? message : [message]) handle(one);
    });
    socket.addEventListener('close', () => {
      socket = null;
      if (over) return;
      setStatus('The connection to the table was lost: joining again…');
      place = '';
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 10000);
    });
  }

  // ---- Without a table: "Host a table", where a table server serves this page.
  function offerHosting() {
    fetch('api/server').then((reply) => (reply.ok ? reply.json() : null)).then((answer) => {
      if (answer === null || answer.t !== 'server') return;
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'host-table';
      button.textContent = 'Host a table';
      button.title = 'Play together: a table on this server, with a link for each seat and one for watchers';
      button.addEventListener('click', () => {
        const visibility = typeof VondalixLobby === 'object' ? VondalixLobby.visibility() : 'private';
        fetch('api/host', {
          method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ visibility }),
        }).then((reply) => reply.json()).then((hosted) => {
          // A limit of the server's says why in its own line.
          if (hosted.t === 'error') {
            VondalixPage.notice('host-failed', hosted.text);
            return;
          }
          const host = hosted.links.find((link) => link.label === 'Host');
          window.location.assign(linkAddress(host.token));
        }).catch(() => VondalixPage.notice('host-failed', 'The table could not be hosted: try again.'));
      });
      $('bar').prepend(button);
      if (typeof VondalixLobby === 'object') VondalixLobby.start();
    }).catch(() => {});
  }

  function takesOver() {
    if (token === null) {
      offerHosting();
      return false;
    }
    panel();
    setStatus('Joining the table…');
    connect();
    return true;
  }

  return {
    takesOver,
    test: {
      version: () => version,
      place: () => place,
      status: () => ($('table-status') ? $('table-status').textContent : ''),
      links: () => [...document.querySelectorAll('#table-links li')].map((item) => ({
        label: item.dataset.label,
        address: item.querySelector('input').value,
        note: item.querySelector('.note') ? item.querySelector('.note').textContent : '',
      })),
      over: () => over,
      messages: () => test.messages,
      statuses: () => test.statuses,
    },
  };
})();
