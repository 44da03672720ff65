// The page's replay of a recorded table of vondalix-server (?replay=ID), drawn by page.js's
// renderer as the table page draws a live one: play, pause, speed, a seek to any round, and
// the tones, silent until asked for. ?recordings lists the recordings; a host's token
// (&token=) opens that host's private ones.
'use strict';

const VondalixReplay = (() => {
  const query = new URLSearchParams(window.location.search);
  const id = query.get('replay');
  const token = query.get('token') || '';
  const tokenQuery = token === '' ? '' : `?token=${encodeURIComponent(token)}`;
  const $ = (element) => document.getElementById(element);

  // Only where this page replays or lists: the game's own page needs none of it.
  function addStyle() {
    const style = document.createElement('style');
    style.textContent = `
#replay-panel { flex: none; display: flex; flex-wrap: wrap; gap: 4px 10px; align-items: center; padding: 2px 8px; font-size: 14px; color: #ccc; }
#replay-panel output { color: #fff; min-width: 12em; }
#recordings-list { padding: 8px 16px; color: #ccc; overflow: auto; }
#recordings-list td, #recordings-list th { padding: 2px 10px; text-align: left; }
#recordings-list a { color: #5ff; }
`;
    document.head.appendChild(style);
  }

  const element = (tag, properties = {}, text = '') => {
    const made = Object.assign(document.createElement(tag), properties);
    if (text !== '') made.textContent = text;
    return made;
  };
  const clock = (seconds) => {
    const whole = Math.floor(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  };

  // ---- The recording: its lines, the grid they build, and where the playing is.
  let events = [];  // the lines after the header, in order
  let rounds = [];  // { round, game, index } of each round's line
  const cells = new Uint8Array(25 * 80 * 3);
  let cursor = [1, 1, false];
  let next = 0;     // the first event not applied yet
  let at = 0;       // the recording's time shown, in seconds
  let speed = 1;
  let playing = false;
  let startedAt = 0;  // performance.now() when `at` was last set while playing
  let timer = null;
  let soundOn = false;
  let round = 0;
  let roundEntry = -1;  // in `rounds`: the round shown, -1 before the first

  function apply(event, sounding) {
    if (event.runs) {
      if (event.key) cells.fill(0);
      for (const [row, column, fg, bg, text] of event.runs) {
        let index = ((row - 1) * 80 + column - 1) * 3;
        for (let i = 0; i < text.length; ++i, index += 3) {
          cells[index] = text.charCodeAt(i);
          cells[index + 1] = fg;
          cells[index + 2] = bg;
        }
      }
      cursor = event.cursor;
    } else if (event.tone) {
      const [frequency, start, duration] = event.tone;
      if (sounding && soundOn) {
        const delay = Math.max(0, (start - event.t) / speed) * 1000;
        VondalixPage.playTone(frequency, VondalixPage.now() + delay, (duration / speed) * 1000);
      }
    } else if (event.round !== undefined) {
      round = event.round;
      roundEntry = event.entry;
    }
  }

  const draw = () => VondalixPage.present(cells, cursor[0], cursor[1], cursor[2]);
  const length = () => (events.length === 0 ? 0 : events[events.length - 1].t);
  const shownTime = () => (playing ? at + ((performance.now() - startedAt) / 1000) * speed : at);

  function showState() {
    $('replay-play').textContent = playing ? 'Pause' : 'Play';
    $('replay-play').setAttribute('aria-pressed', String(playing));
    $('replay-time').textContent =
      `${round > 0 ? `Round ${round} · ` : ''}${clock(shownTime())} / ${clock(length())}`;
    const choice = $('replay-round');
    if (choice.value !== String(roundEntry)) choice.value = String(roundEntry);
  }

  // Applies what is due by the time shown, then waits for the next event's time.
  function run() {
    timer = null;
    const now = shownTime();
    let changed = false;
    while (next < events.length && events[next].t <= now) {
      apply(events[next], true);
      changed = changed || events[next].runs !== undefined;
      ++next;
    }
    if (changed) draw();
    if (next >= events.length) {
      pause();
      at = length();
    } else if (playing) {
      timer = setTimeout(run, ((events[next].t - now) / speed) * 1000);
    }
    showState();
  }

  function play() {
    if (next >= events.length) seek(0);
    startedAt = performance.now();
    playing = true;
    run();
  }

  function pause() {
    at = shownTime();
    playing = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    showState();
  }

  // From event `index` on: the grid of the first key frame there (a round's line is followed by
  // one, showing that round), without the tones of what is skipped.
  function seek(index) {
    const wasPlaying = playing;
    if (playing) pause();
    let from = index;
    while (from < events.length && !(events[from].runs && events[from].key)) ++from;
    round = 0;
    roundEntry = -1;
    for (let i = 0; i < from; ++i) {
      if (events[i].round !== undefined) ({ round, entry: roundEntry } = events[i]);
    }
    next = from;
    at = from < events.length ? events[from].t : length();
    while (next < events.length && events[next].t <= at) apply(events[next++], false);
    draw();
    if (wasPlaying) play();
    showState();
  }

  function setSpeed(value) {
    at = shownTime();
    startedAt = performance.now();
    speed = value;
    if (playing) {
      if (timer !== null) clearTimeout(timer);
      run();
    }
    showState();
  }

  function controls() {
    const panel = element('section', { id: 'replay-panel' });
    panel.setAttribute('aria-label', 'The replay');
    const playButton = element('button', { type: 'button', id: 'replay-play' }, 'Play');
    playButton.addEventListener('click', () => (playing ? pause() : play()));
    const speedLabel = element('label', {}, 'Speed ');
    const speedChoice = element('select', { id: 'replay-speed' });
    for (const value of [0.5, 1, 2, 4, 8]) {
      speedChoice.appendChild(element('option', { value: String(value), selected: value === 1 }, `${value}×`));
    }
    speedChoice.addEventListener('change', () => setSpeed(Number(speedChoice.value)));
    speedLabel.appendChild(speedChoice);
    const roundLabel = element('label', {}, 'Round ');
    const roundChoice = element('select', { id: 'replay-round' });
    roundChoice.appendChild(element('option', { value: '-1' }, 'start'));
    rounds.forEach(({ round: number, game }, entry) => {
      const label = game > 1 ? `${number} (game ${game})` : String(number);
      roundChoice.appendChild(element('option', { value: String(entry) }, label));
    });
    roundChoice.addEventListener('change', () => {
      const chosen = rounds[Number(roundChoice.value)];
      seek(chosen ? chosen.index : 0);
    });
    roundLabel.appendChild(roundChoice);
    const sound = element('button', { type: 'button', id: 'replay-sound' }, 'Sound off');
    sound.setAttribute('aria-pressed', 'false');
    sound.title = 'The tones stay silent until you turn them on';
    sound.addEventListener('click', () => {
      soundOn = !soundOn;
      if (soundOn) VondalixPage.startSound();
      sound.textContent = soundOn ? 'Sound on' : 'Sound off';
      sound.setAttribute('aria-pressed', String(soundOn));
    });
    // Not live: it changes with every event, which a screen reader would read out each time.
    const time = element('output', { id: 'replay-time' });
    time.setAttribute('aria-live', 'off');
    panel.append(playButton, speedLabel, roundLabel, sound, time,
                 element('a', { href: `recordings/${id}.cast${tokenQuery}`, download: `vondalix-${id}.cast` },
                         'Download (asciicast)'),
                 element('a', { href: `recordings/${id}.replay${tokenQuery}`, download: `vondalix-${id}.replay` },
                         'Download (replay)'),
                 element('a', { href: `?recordings${token === '' ? '' : `&token=${encodeURIComponent(token)}`}` },
                         'All recordings'));
    $('bar').before(panel);
    window.dispatchEvent(new Event('resize'));  // the grid fits the room left
  }

  function read(text) {
    const lines = text.split('\n');
    const header = JSON.parse(lines[0]);
    if (header.replay !== 1) throw new Error('not a replay this page can read');
    events = [];
    for (const line of lines.slice(1)) {
      if (line === '') continue;
      try {
        events.push(JSON.parse(line));
      } catch (error) {
        break;  // a recording cut short ends at its last whole line
      }
    }
    // The table's next game (Play Again) counts its rounds from 1 again.
    rounds = [];
    let game = 1;
    events.forEach((event, index) => {
      if (event.round === undefined) return;
      if (rounds.length > 0 && event.round < rounds[rounds.length - 1].round) ++game;
      event.entry = rounds.length;
      rounds.push({ round: event.round, game, index });
    });
  }

  function startReplay() {
    addStyle();
    document.title = 'Vondalix (replay)';
    Promise.all([
      fetch(`api/recordings/tables`).then((reply) => reply.json()),
      fetch(`recordings/${id}.replay${tokenQuery}`).then(async (reply) => {
        if (reply.ok) return reply.text();
        if (reply.status === 404) throw new Error('there is no such recording here');
        // The server says why in a line of its own: that line is the notice.
        const why = /^text\/plain/.test(reply.headers.get('Content-Type') || '')
          ? (await reply.text().catch(() => '')).split('\n')[0].trim() : '';
        throw Object.assign(new Error(`${reply.status}`), { line: why });
      }),
    ]).then(([tables, text]) => {
      // (page.js is still starting when this is called: VondalixPage is there from now on.)
      VondalixPage.useTables(tables.glyphs, tables.colours);
      // Space plays and pauses; no key reaches anything else.
      VondalixPage.sendKeysTo((key) => { if ((key & 255) === 32) (playing ? pause() : play()); }, (code) => code);
      read(text);
      controls();
      seek(0);
    }).catch((error) => {
      $('loading').hidden = true;
      VondalixPage.notice('replay', error.line || `The recording cannot be replayed: ${error.message}.`);
    });
  }

  function showList() {
    addStyle();
    document.title = 'Vondalix recordings';
    $('loading').hidden = true;
    $('screen').hidden = true;
    const list = element('section', { id: 'recordings-list' });
    list.setAttribute('aria-label', 'Recorded games');
    list.appendChild(element('h2', {}, 'Recorded games'));
    $('stage').appendChild(list);
    fetch(`api/recordings${tokenQuery}`).then((reply) => reply.json()).then((answer) => {
      if (answer.recordings.length === 0) {
        list.appendChild(element('p', {}, 'No game has been recorded yet.'));
        return;
      }
      const table = element('table');
      const head = element('tr');
      for (const heading of ['Players', 'Began', 'Rounds', 'Length', '']) head.appendChild(element('th', {}, heading));
      table.appendChild(head);
      for (const recording of answer.recordings) {
        const row = element('tr');
        row.dataset.id = recording.id;
        row.appendChild(element('td', {}, recording.title + (recording.private ? ' (private)' : '')));
        row.appendChild(element('td', {}, new Date(recording.started * 1000).toLocaleString()));
        row.appendChild(element('td', {}, String(recording.rounds)));
        row.appendChild(element('td', {}, clock(recording.length)));
        const links = element('td');
        const tokenPart = token === '' ? '' : `&token=${encodeURIComponent(token)}`;
        links.append(element('a', { href: `?replay=${recording.id}${tokenPart}` }, 'Replay'), ' ',
                     element('a', { href: `recordings/${recording.id}.cast${tokenQuery}`,
                                    download: `vondalix-${recording.id}.cast` }, 'asciicast'));
        row.appendChild(links);
        table.appendChild(row);
      }
      list.appendChild(table);
    }).catch(() => list.appendChild(element('p', {}, 'The recordings cannot be listed here.')));
  }

  // For the host at a table: a switch that keeps the host's recordings private, and where
  // they are listed.
  function offerPrivacy(container, hostToken) {
    if ($('recording-private') !== null) return;
    const label = element('label', {}, ' Keep the recording private');
    const box = element('input', { type: 'checkbox', id: 'recording-private' });
    label.prepend(box);
    box.addEventListener('change', () => {
      fetch(`api/recordings/private?host=${encodeURIComponent(hostToken)}&private=${box.checked ? 1 : 0}`,
            { method: 'POST' }).then((reply) => {
        if (!reply.ok) throw new Error();
      }).catch(() => {
        box.checked = !box.checked;
        VondalixPage.notice('private-failed', 'The recording could not be made private: try again.');
      });
    });
    const line = element('div', { id: 'recording-privacy' });
    line.append(label, ' ', element('a', { href: `?recordings&token=${encodeURIComponent(hostToken)}`,
                                         target: '_blank' }, 'Recordings'));
    container.after(line);
  }

  function takesOver() {
    if (id !== null) {
      startReplay();
      return true;
    }
    if (query.has('recordings')) {
      showList();
      return true;
    }
    return false;
  }

  return {
    takesOver,
    offerPrivacy,
    test: {
      time: shownTime,
      playing: () => playing,
      round: () => round,
      speed: () => speed,
      loaded: () => events.length > 0 && $('replay-panel') !== null,
      rounds: () => rounds.map((entry) => entry.round),
    },
  };
})();
