// The page's side of Vondalix: the screen, the keyboard, sound, storage and leaving the page.
// The game itself is the WebAssembly program (vondalix.js), which calls VondalixPage.
'use strict';

const VondalixPage = (() => {
  const kRows = 25;
  const kColumns = 80;
  const kBlinkPhase = 250;  // ms, as on the terminal
  const kFiles = ['kwcolor.rdb', 'display.rdb', 'kwfame.rdb'];
  const kPrefix = 'vondalix/';
  const kMuteKey = 'vondalix-muted';
  const kReaderKeysKey = 'vondalix-reader-keys';
  const kReaderLines = 200;  // the live region keeps this many recent batches of lines

  // A test may slow or speed the game's clock (window.vondalixTimeScale, set before load).
  const timeScale = Number(window.vondalixTimeScale) > 0 ? Number(window.vondalixTimeScale) : 1;
  const now = () => performance.now() * timeScale;

  const $ = (id) => document.getElementById(id);
  const gridElement = $('grid');
  const screenElement = $('screen');
  const cursorElement = $('cursor');
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  // ---- Notices: one line each, off the grid, each said once.
  const told = new Set();
  function notice(key, text) {
    if (told.has(key)) return;
    told.add(key);
    const line = document.createElement('div');
    line.textContent = text;
    $('notices').appendChild(line);
  }

  // ---- The screen.
  const grid = new Uint8Array(kRows * kColumns * 3);
  const shown = [];  // per row, the bytes last drawn (or null)
  const rows = [];
  let glyphs = null;  // code page 437 byte -> the character drawn
  let blinkTimer = null;
  let blinkVisible = true;
  let cursor = { row: 1, column: 1, visible: false };

  for (let row = 0; row < kRows; ++row) {
    const element = document.createElement('div');
    element.className = 'row';
    element.textContent = ' '.repeat(kColumns);
    gridElement.appendChild(element);
    rows.push(element);
    shown.push(null);
  }

  function buildTables(module) {
    useTables(Array.from({ length: 256 }, (_, byte) => module._VondalixGlyph(byte)),
              Array.from({ length: 16 }, (_, colour) => module._VondalixColour(colour)));
  }
  // The glyph of each code page 437 byte and the 16 colours, from the core or a table server.
  function useTables(glyphCodes, colours) {
    glyphs = glyphCodes.map((code) => String.fromCodePoint(code));
    let css = '';
    for (let colour = 0; colour < 16; ++colour) {
      const rgb = '#' + colours[colour].toString(16).padStart(6, '0');
      css += `.f${colour}{color:${rgb}}`;
      // A black background is the grid's own: a run on it paints none, so that a glyph reaching
      // past its row (the block glyphs do, by a little) is not painted over by the next.
      if (colour > 0 && colour < 8) css += `.b${colour}{background:${rgb}}`;
    }
    const style = document.createElement('style');
    style.textContent = css;
    document.head.appendChild(style);

  }

  const blinks = (ch, fg) => fg >= 16 && glyphs[ch] !== ' ';

  // A row as runs of one class each, every run's text set once.
  function drawRow(row) {
    const runs = [];
    let text = '';
    let runClass = null;
    const endRun = () => {
      if (runClass === null) return;
      const run = document.createElement('span');
      run.className = runClass;
      run.textContent = text;
      runs.push(run);
    };
    for (let column = 0; column < kColumns; ++column) {
      const at = (row * kColumns + column) * 3;
      const ch = grid[at];
      const fg = grid[at + 1] & 31;
      const bg = grid[at + 2] & 7;
      const className = `f${fg & 15} b${bg}` + (blinks(ch, fg) ? ' k' : '');
      if (className !== runClass) {
        endRun();
        runClass = className;
        text = '';
      }
      text += glyphs[ch];
    }
    endRun();
    rows[row].replaceChildren(...runs);
  }

  function anyBlinking() {
    for (let at = 0; at < grid.length; at += 3) {
      if (blinks(grid[at], grid[at + 1] & 31)) return true;
    }
    return false;
  }

  // The blink: 250 ms shown, 250 ms hidden, in one phase for the blinking cells and the cursor,
  // counted from the moment something began to blink. The cursor blinks by its own CSS
  // animation (opacity in steps, on a layer of its own), which the browser runs on its
  // compositor with no task of the page's: its start is set to the blink's. The cells' colour
  // cannot blink that way, so a timer flips them in the same phase, only while one shows. Under
  // reduced motion both are drawn steady (the stylesheet stops the cursor's animation).
  let blinkOrigin = null;  // performance.now() of the blink's start; null while nothing blinks
  let blinkStep = 0;  // the phase the cells show, counted from the blink's start
  let cellsBlink = false;  // a cell of the screen shown blinks
  const stepAt = (time) => Math.floor((time - blinkOrigin) / kBlinkPhase);
  function scheduleBlink() {
    cellsBlink = anyBlinking();
    const wanted = !reducedMotion.matches && (cursor.visible || cellsBlink);
    if (!wanted) blinkOrigin = null;
    else if (blinkOrigin === null) blinkOrigin = performance.now();
    followBlink();
    if (!wanted || !cellsBlink) {
      if (blinkTimer !== null) clearTimeout(blinkTimer);
      blinkTimer = null;
      showBlinkPhase(true);
      return;
    }
    if (blinkTimer !== null) return;
    blinkStep = stepAt(performance.now());
    showBlinkPhase(blinkStep % 2 === 0);
    flipLater();
  }
  // The next flip at the next phase's start, whenever this one ran: the rhythm is kept, and
  // after a stall the phase is taken up where the clock is.
  function flipLater() {
    const delay = Math.max(0, blinkOrigin + (blinkStep + 1) * kBlinkPhase - performance.now());
    blinkTimer = setTimeout(() => {
      blinkTimer = null;
      blinkStep = Math.max(blinkStep + 1, stepAt(performance.now()));
      showBlinkPhase(blinkStep % 2 === 0);
      flipLater();
    }, delay);
  }
  // The cursor's animation (started anew each time the cursor shows) in the blink's phase.
  function followBlink() {
    if (blinkOrigin === null || cursorElement.hidden) return;
    for (const animation of cursorElement.getAnimations()) {
      if (animation.startTime !== blinkOrigin || animation.playState !== 'running') {
        animation.startTime = blinkOrigin;
      }
    }
  }
  // The grid's class only where cells blink: a class on the grid has the browser look at every
  // cell again.
  function showBlinkPhase(visible) {
    blinkVisible = visible;
    const hidden = !visible && cellsBlink;
    if (gridElement.classList.contains('hide') !== hidden) gridElement.classList.toggle('hide', hidden);
  }
  reducedMotion.addEventListener('change', scheduleBlink);

  let firstPresent = null;  // performance.now() of the first screen shown
  function present(cells, cursorRow, cursorColumn, cursorVisible, line = '') {
    if (firstPresent === null) {
      firstPresent = performance.now();
      $('loading').hidden = true;
      fitFirst();
      // The site is kept for offline visits once the title is up, not on its way; and so is
      // a table server looked for.
      setTimeout(keepSite, 0);
      setTimeout(findTableServer, 0);
    }
    grid.set(cells);
    for (let row = 0; row < kRows; ++row) {
      const bytes = grid.subarray(row * kColumns * 3, (row + 1) * kColumns * 3);
      const before = shown[row];
      if (before !== null && before.every((b, i) => b === bytes[i])) continue;
      shown[row] = bytes.slice();
      drawRow(row);
    }
    cursor = { row: cursorRow, column: cursorColumn, visible: cursorVisible };
    placeCursor();
    scheduleBlink();
    showLineEntry(line);
  }

  // ---- The largest crisp scale: a whole number of pixels a row, the grid kept whole. A row is
  // the font's ascent plus its descent, so that no glyph is cut. On a phone the cells may be
  // widened (up to kStretch) to fill the width the height leaves.
  const kStretch = 1.3;
  const kLeastRow = 5;  // px: below that nothing is legible, and the grid may overflow
  const phoneLayout = window.matchMedia('(orientation: landscape) and (max-height: 540px), ' +
                                        '(orientation: portrait) and (max-width: 600px)');
  let cell = { width: 8, height: 16 };
  // Per px of font size: a cell's width, and the font's ascent plus descent, which is the
  // height of an inline box of the grid's font. Measured at 1000 px in the same layout as the
  // stage's room (a canvas would cost one of its own at start).
  let metrics = null;
  let firstFitted = false;
  function fitFirst() {
    if (firstFitted) return;
    firstFitted = true;
    // Focused before the grid is fitted: the focus then takes no second look at the styles.
    screenElement.focus();
    fit();
  }
  function fit() {
    let probe = null;
    if (metrics === null) {
      probe = document.createElement('span');
      probe.style.cssText = 'position:absolute;visibility:hidden;font-size:1000px;line-height:normal';
      probe.textContent = 'M'.repeat(10);
      gridElement.appendChild(probe);
    }
    const available = $('stage').getBoundingClientRect();
    if (probe !== null) {
      const box = probe.getBoundingClientRect();
      metrics = { width: box.width / 10000, height: box.height / 1000 };
      probe.remove();
    }
    let rowHeight = Math.floor(available.height / kRows);
    const widest = Math.floor(available.width / (kColumns * metrics.width) * metrics.height);
    rowHeight = Math.max(kLeastRow, Math.min(rowHeight, widest));
    const size = rowHeight / metrics.height;
    const natural = size * metrics.width;
    const stretch = phoneLayout.matches
      ? Math.max(1, Math.min(kStretch, available.width / kColumns / natural)) : 1;
    gridElement.style.fontSize = `${size}px`;
    gridElement.style.lineHeight = `${rowHeight}px`;
    // Centred on a whole pixel: the browser puts each baseline on one, and half a pixel off
    // would push the descenders out of their rows.
    const top = Math.floor(available.top + Math.max(0, available.height - rowHeight * kRows) / 2);
    screenElement.style.marginTop = `${top - available.top}px`;
    screenElement.style.transform = stretch > 1 ? `scaleX(${stretch})` : '';
    cell = { width: natural, height: rowHeight };
    placeCursor();
  }
  function placeCursor() {
    cursorElement.hidden = !cursor.visible;
    if (!cursor.visible) return;
    const height = Math.max(2, Math.round(cell.height / 8));
    cursorElement.style.left = `${(cursor.column - 1) * cell.width}px`;
    cursorElement.style.top = `${cursor.row * cell.height - height}px`;
    cursorElement.style.width = `${cell.width}px`;
    cursorElement.style.height = `${height}px`;
    const at = ((cursor.row - 1) * kColumns + (cursor.column - 1)) * 3;
    cursorElement.className = `f${grid[at + 1] & 15}`;
  }
  window.addEventListener('resize', fit);
  phoneLayout.addEventListener('change', fit);

  // ---- Keys: the same keys as the terminal's decoder gives, queued as typed.
  const typed = [];  // code | scan << 8
  let waiter = null;  // { resolve, timer }
  let module = null;
  // At a table (table.js), keys go to the server instead of the core.
  let keySink = null;
  let characterKey = null;

  const kExtended = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  const kControl = { Enter: 13, Escape: 27, Backspace: 8 };

  // The key for a keydown, or undefined when the page keeps it (its shortcuts, F5, F11, F12,
  // Tab outside line input).
  function keyFor(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if ((event.ctrlKey || event.metaKey || event.altKey) && !altGraph) return undefined;
    if (event.key in kControl) return kControl[event.key];
    if (event.key in kExtended) return kExtended[event.key] << 8;
    if (event.key === 'Tab') {
      if (!cursor.visible) return undefined;
      return event.shiftKey ? 15 << 8 : 9;
    }
    if ([...event.key].length === 1 && (module !== null || characterKey !== null)) {
      // A character without a code page 437 form is an extended key, as on the terminal.
      const code = event.key.codePointAt(0);
      return characterKey !== null ? characterKey(code) : module._VondalixCharacterKey(code);
    }
    return undefined;
  }

  function giveKey(key) {
    startSound();
    if (key === null) return;
    if (keySink !== null) {
      keySink(key);
    } else if (waiter !== null) {
      const { resolve, timer } = waiter;
      waiter = null;
      if (timer !== null) clearTimeout(timer);
      resolve(key);
    } else if (typed.length < 4096) {
      typed.push(key);
    }
  }

  screenElement.addEventListener('keydown', (event) => {
    const key = keyFor(event);
    if (key === undefined) return;
    event.preventDefault();
    giveKey(key);
  });
  screenElement.addEventListener('blur', () => { $('focus-hint').hidden = false; });
  screenElement.addEventListener('focus', () => { $('focus-hint').hidden = true; });

  function takeKey() { return typed.length > 0 ? typed.shift() : -1; }

  // Resolves with a key, or -1 at the deadline (none: no timer at all).
  let keyWaits = 0;  // waits for a key without a deadline so far, for the tests
  // A test of the program's waits collects the stack of each (window.vondalixWaitStacks).
  const noteWait = () => { if (window.vondalixWaitStacks) window.vondalixWaitStacks.push(new Error().stack); };
  function awaitKey(deadline) {
    noteWait();
    if (!(deadline >= 0)) ++keyWaits;
    return new Promise((resolve) => {
      let timer = null;
      if (deadline >= 0) {
        timer = setTimeout(() => {
          waiter = null;
          resolve(-1);
        }, Math.max(0, (deadline - now()) / timeScale));
      }
      waiter = { resolve, timer };
    });
  }

  // ---- Touch: a row of the keys the game asks for, and at a line prompt the phone's own field.
  const touchScreen = window.matchMedia('(any-pointer: coarse)').matches;
  function buildTouchKeys() {
    const row = $('touch-keys');
    const add = (label, key, className) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      if (className) button.className = className;
      button.addEventListener('click', () => { giveKey(key); screenElement.focus(); });
      row.appendChild(button);
    };
    // 7 to 0 are only typed in amounts, which the field takes: a narrow row leaves them out.
    for (const digit of '1234567890') add(digit, digit.charCodeAt(0), digit > '6' || digit === '0' ? 'more' : '');
    for (const letter of 'YNCPQ') add(letter, letter.charCodeAt(0));
    add('Esc', 27);
    add('Enter', 13);
    row.hidden = !touchScreen;
  }

  // The field follows a line input of the game: what it holds was typed into the line, and a
  // change is handed over as Backspaces and characters. A composition (a word-predicting or an
  // IME keyboard) is handed over only when it ends, as the text chosen.
  const lineEntry = $('line-entry');
  const lineField = $('touch-text');
  let lineKind = '';  // the game's line input in progress: '', 'text' or 'number'
  let lineEnded = false;  // the field has handed over the Enter that ends the line
  let lineGiven = [];  // the characters the field has handed over to the line
  let composing = false;
  function showLineEntry(kind) {
    if (kind === lineKind && !lineEnded) return;
    lineKind = kind;
    lineEnded = false;
    lineField.value = '';
    lineGiven = [];
    composing = false;
    if (!touchScreen || kind === '') {
      const focused = document.activeElement === lineField;
      lineEntry.hidden = true;
      if (focused) screenElement.focus();
      return;
    }
    // The label is the prompt as the screen shows it, up to the cursor.
    const from = (cursor.row - 1) * kColumns;
    let prompt = '';
    for (let column = 0; column < cursor.column - 1; ++column) prompt += glyphs[grid[(from + column) * 3]];
    $('line-label').textContent = prompt.trim();
    lineField.setAttribute('inputmode', kind === 'number' ? 'numeric' : 'text');
    lineField.setAttribute('autocapitalize', kind === 'number' ? 'off' : 'words');
    lineEntry.hidden = false;
    lineField.focus();
  }
  function handOverField() {
    const now = [...lineField.value];
    let same = 0;
    while (same < lineGiven.length && same < now.length && lineGiven[same] === now[same]) ++same;
    for (let i = same; i < lineGiven.length; ++i) giveKey(8);
    lineGiven.length = same;
    for (const ch of now.slice(same)) {
      const code = ch.codePointAt(0);
      const byte = characterKey !== null ? characterKey(code)
        : module !== null ? module._VondalixCp437(code) : -1;
      if (byte < 32) continue;  // no character of the game's: left out of the line
      giveKey(byte);
      lineGiven.push(ch);
    }
    if (lineGiven.length !== now.length) lineField.value = lineGiven.join('');
  }
  lineField.addEventListener('compositionstart', () => { composing = true; });
  lineField.addEventListener('compositionend', () => {
    composing = false;
    handOverField();
  });
  lineField.addEventListener('input', (event) => {
    if (composing || event.isComposing) return;
    handOverField();
  });
  lineField.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter' || event.key === 'Escape') {
      event.preventDefault();
      handOverField();
      giveKey(kControl[event.key]);
      // Enter ends the line, and so may Esc: the next line, even of the same kind, starts anew.
      lineEnded = true;
      lineField.value = '';
      lineGiven = [];
    }
  });

  // ---- Sound: one WebAudio voice, a square wave from a PeriodicWave, which the browser
  // renders band-limited. The context starts with the first key, as browsers require.
  const kAmplitude = 0.25;  // the terminal synthesizer's level
  const kRamp = 0.003;  // s, against clicks where sound starts or stops
  let audio = null;
  let voice = null;  // { oscillator, gain, end } of the tones running on without a gap
  let muted = false;
  let master = null;

  function startSound() {
    if (audio !== null) {
      if (audio.state === 'suspended') audio.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      audio = false;
      notice('audio', 'This browser has no WebAudio: the game plays without sound.');
      return;
    }
    try {
      audio = new Context();
    } catch (error) {
      audio = false;
      notice('audio', 'Sound could not start: the game plays without sound.');
      return;
    }
    master = audio.createGain();
    master.gain.value = muted ? 0 : 1;
    master.connect(audio.destination);
    const harmonics = 64;
    const real = new Float32Array(harmonics);
    const imag = new Float32Array(harmonics);
    for (let n = 1; n < harmonics; n += 2) imag[n] = 4 / (Math.PI * n);
    audio.square = audio.createPeriodicWave(real, imag, { disableNormalization: true });
  }

  let tonesPlayed = 0;
  function playTone(frequency, startMillis, durationMillis) {
    if (!audio) return;
    try {
      scheduleTone(frequency, startMillis, durationMillis);
      ++tonesPlayed;
    } catch (error) {
      // The game goes on without sound rather than stop on it.
      audio = false;
      notice('audio', `Sound failed (${error.name}): the game plays on without sound.`);
    }
  }

  // The game's clock and the audio clock run at the same rate, so the offset between them is
  // fixed once, at the first tone: a tone then starts exactly where the one before it ended,
  // however late the game hands it over, and back-to-back tones join on one oscillator.
  // audio.currentTime moves in steps of the audio's render quanta, so reading it per tone
  // would scatter a sweep into gaps and overlaps.
  let audioOffset = null;  // audio seconds minus the game's real-time seconds
  const kJoin = 0.0005;  // s: tones closer than this are one run
  function scheduleTone(frequency, startMillis, durationMillis) {
    const gameSeconds = startMillis / timeScale / 1000;
    let start = audioOffset === null ? -Infinity : audioOffset + gameSeconds;
    if (start < audio.currentTime) {
      // The first tone, or one the audio fell behind (a suspended context): fixed anew.
      audioOffset = audio.currentTime + Math.max(0, (startMillis - now()) / timeScale / 1000) -
                    gameSeconds;
      start = audioOffset + gameSeconds;
    }
    const end = start + durationMillis / timeScale / 1000;
    if (voice !== null && Math.abs(voice.end - start) < kJoin && voice.end > audio.currentTime) {
      // Joined without a gap: the oscillator's phase runs on.
      voice.oscillator.frequency.setValueAtTime(frequency, voice.end);
      // The fade at the run's old end goes; the level holds to the new one's.
      voice.gain.gain.cancelScheduledValues(voice.end);
      voice.gain.gain.setValueAtTime(kAmplitude, Math.max(voice.end, end - kRamp));
      voice.gain.gain.linearRampToValueAtTime(0, end);
      voice.oscillator.stop(end + 0.01);
      voice.end = end;
      return;
    }
    const oscillator = audio.createOscillator();
    oscillator.setPeriodicWave(audio.square);
    oscillator.frequency.setValueAtTime(frequency, start);
    const gain = audio.createGain();
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(kAmplitude, start + kRamp);
    gain.gain.setValueAtTime(kAmplitude, Math.max(start + kRamp, end - kRamp));
    gain.gain.linearRampToValueAtTime(0, end);
    oscillator.connect(gain).connect(master);
    oscillator.start(start);
    oscillator.stop(end + 0.01);
    voice = { oscillator, gain, end };
  }

  // ---- Files: localStorage, one value a file, each byte one character (U+0000 to U+00FF).
  // A write that storage refuses fails in the game, as a full disk does in the terminal; where
  // storage cannot be read at all, this visit's files read as empty, and no write is kept.
  const kMaxValue = 1 << 20;  // as the terminal refuses files over 1 MB
  const kLargestRecord = 115;  // a saved game with its extension
  let blocked = null;  // the error that keeps storage from being read, once one has
  const toText = (bytes) => {
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return text;
  };
  const toBytes = (text) => Uint8Array.from(text, (ch) => ch.charCodeAt(0) & 0xff);

  function storageRefused(error) {
    notice('storage', 'The browser does not let this page keep its files' +
                      (error ? ` (${error.name})` : '') + ': the game plays on, but what it ' +
                      'could not store will not be kept after this visit.');
  }

  // The value at `key`: null when there is none, undefined when it cannot be had (storage
  // blocked, or a value too large to be one of the game's).
  function readKey(key) {
    if (blocked !== null) return undefined;
    let value;
    try {
      value = window.localStorage.getItem(key);
    } catch (error) {
      blocked = error;
      storageRefused(error);
      return undefined;
    }
    if (value === null) return null;
    return value.length > kMaxValue ? undefined : toBytes(value);
  }
  // True when stored (or removed, for null).
  function writeKey(key, bytes) {
    if (blocked !== null) return false;
    try {
      if (bytes === null) window.localStorage.removeItem(key);
      else window.localStorage.setItem(key, toText(bytes));
      return true;
    } catch (error) {
      // Storage that cannot be reached at all (blocked by the browser's settings) is so for
      // the rest of the visit; a full one may take a smaller value later.
      if (error.name === 'SecurityError') blocked = error;
      storageRefused(error);
      lastRefusal = error;
      return false;
    }
  }
  let lastRefusal = null;
  const readRaw = (name) => readKey(kPrefix + name);
  const writeRaw = (name, bytes) => writeKey(kPrefix + name, bytes);

  // Room for the largest record, tested once at start, so that a full storage is told at once.
  function testRoom() {
    const key = kPrefix + 'room-test';
    if (writeKey(key, new Uint8Array(kLargestRecord))) writeKey(key, null);
  }

  // -1: no such file; -2: storage cannot be read; -3: larger than any file of the game.
  function fileLength(name) {
    if (blocked !== null) return -1;  // as empty: no write is kept either
    const bytes = readRaw(name);
    if (bytes === undefined) return blocked !== null ? -1 : -3;
    return bytes === null ? -1 : bytes.length;
  }
  function fileCopy(name, heap, out) { heap.set(readRaw(name), out); }
  // 0, or the refusal's reason for the game's message.
  function refusalCode() {
    if (blocked !== null) return 1;
    return lastRefusal !== null && lastRefusal.name === 'QuotaExceededError' ? 2 : 1;
  }
  function fileWrite(name, bytes) {
    if (!writeRaw(name, bytes)) return refusalCode();
    if (name === 'display.rdb') writeKey(kSavedAtKey, toBytes(String(Date.now())));
    return 0;
  }
  function fileRemove(name) { return writeRaw(name, null) ? 0 : refusalCode(); }

  // The Hall of Fame lock, shared by every tab of the site: an id while held, 0 when another
  // tab holds it, -1 without navigator.locks.
  const locks = new Map();
  let lockCount = 0;
  function tryLock(name) {
    noteWait();
    const early = earlyLocks.get(name);
    earlyLocks.delete(name);
    // Taken at start, or else asked for now (a lock that was taken then is not asked again).
    return early ? early.then((id) => (id > 0 ? id : requestLock(name))) : requestLock(name);
  }
  // The lock the program asks for at its start (the Hall of Fame's, for the results other tabs
  // left pending), asked for as the page starts, so that its round trip runs while the
  // program loads; the program's first ask takes it over. Released should the program not
  // come: not asked for its code by the page's load, or failing on its way.
  const earlyLocks = new Map();  // name -> the promise of requestLock
  function lockEarly(name) {
    if (navigator.locks) earlyLocks.set(name, requestLock(name));
  }
  function releaseEarlyLocks() {
    for (const early of earlyLocks.values()) early.then((id) => releaseLock(id));
    earlyLocks.clear();
  }
  function requestLock(name) {
    if (!navigator.locks) return Promise.resolve(-1);
    return new Promise((resolve) => {
      navigator.locks.request(kPrefix + name, { ifAvailable: true }, (lock) => {
        if (lock === null) {
          resolve(0);
          return undefined;
        }
        const id = ++lockCount;
        return new Promise((release) => {
          locks.set(id, release);
          resolve(id);
        });
      }).catch(() => resolve(-2));
    });
  }
  function releaseLock(id) {
    const release = locks.get(id);
    locks.delete(id);
    if (release) release();
  }

  // ---- Leaving the page. The core holds what an end at its current wait would write: the
  // game in progress, or once the game is decided its result. While the tab is only hidden,
  // the game is kept under a key of this tab's own, never over the saved game; only when the
  // page is left (pagehide) does it become the saved game, as a hang-up saves in the
  // terminal. A result is kept pending, under this tab's own key, for the first page that can
  // enter it into the Hall of Fame under its lock (this one when it goes on to the table, or
  // any tab's next start); it is stored once, since a result gone from there was entered.
  const kSavedAtKey = kPrefix + 'saved-at';
  const kHiddenPrefix = kPrefix + 'hidden/';
  const kPendingPrefix = kPrefix + 'pending/';
  const tabId = (crypto.randomUUID ? crypto.randomUUID() : `${Date.now()}-${Math.random()}`);
  // Held for as long as this tab lives: a hidden game whose tab lock is free was orphaned.
  if (navigator.locks) navigator.locks.request(kPrefix + 'tab/' + tabId, () => new Promise(() => {}));
  let heldGame = null;
  let heldResult = null;
  let resultStored = false;
  let stored = [];  // { name, before, bytes } written on leaving, for a page shown again
  function holdClear() {
    heldGame = null;
    if (heldResult !== null) resultStored = false;
    heldResult = null;
    // A game decided or left while hidden is kept aside no more (the files held next, if any,
    // are kept again at once).
    if (document.visibilityState === 'hidden') tabShown();
  }
  function holdFile(name, bytes) {
    if (name === 'display.rdb') heldGame = bytes;
    else heldResult = bytes;
    // A hidden tab's game plays on (on throttled timers): what it keeps aside follows it.
    if (document.visibilityState === 'hidden') tabHidden();
  }
  function storeResult() {
    if (heldResult === null || resultStored) return;
    resultStored = writeKey(kPendingPrefix + tabId, heldResult);
  }
  function tabHidden() {
    if (heldGame !== null) {
      writeKey(kHiddenPrefix + tabId, heldGame);
      writeKey(kPrefix + 'hidden-at/' + tabId, toBytes(String(Date.now())));
    }
    storeResult();
  }
  function tabShown() {
    writeKey(kHiddenPrefix + tabId, null);
    writeKey(kPrefix + 'hidden-at/' + tabId, null);
  }
  function pageLeft() {
    withdraw();
    tabShown();
    if (heldGame !== null) {
      const before = readRaw('display.rdb');
      if (before !== undefined && fileWrite('display.rdb', heldGame) === 0) {
        stored.push({ name: 'display.rdb', before, bytes: heldGame });
      }
    }
    storeResult();
  }
  // Back from the back-forward cache: the game plays on, so its save is withdrawn unless
  // another tab has written the file since.
  function withdraw() {
    for (const { name, before, bytes } of stored.reverse()) {
      const now = readRaw(name);
      if (now && now.length === bytes.length && now.every((b, i) => b === bytes[i])) {
        writeRaw(name, before);
      }
    }
    stored = [];
  }
  window.addEventListener('pagehide', pageLeft);
  window.addEventListener('pageshow', (event) => { if (event.persisted) withdraw(); });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') tabHidden(); else tabShown();
  });

  // The pending results of every tab, for the core under the Hall of Fame's lock.
  let pendingSnapshot = [];
  function pendingSnapshotTake() {
    pendingSnapshot = [];
    if (blocked !== null) return 0;
    try {
      for (let i = 0; i < window.localStorage.length; ++i) {
        const key = window.localStorage.key(i);
        if (key === null || !key.startsWith(kPendingPrefix)) continue;
        const bytes = readKey(key);
        if (bytes && bytes.length === 13) pendingSnapshot.push({ key, bytes });
      }
    } catch (error) {
      blocked = error;
      storageRefused(error);
    }
    return pendingSnapshot.length;
  }
  const pendingKey = (i) => pendingSnapshot[i].key;
  function pendingRecord(i, heap, out) { heap.set(pendingSnapshot[i].bytes, out); }
  function pendingRemove(key) { writeKey(key, null); }
  const pendingOwnKey = () => (resultStored ? kPendingPrefix + tabId : '');

  // Names of a saved game's seats, for a notice.
  function seatsOf(bytes) {
    const seats = Math.min(6, Math.max(0, bytes[7] | (bytes[8] << 8)));
    const names = [];
    for (let seat = 0; seat < seats; ++seat) {
      names.push(String.fromCharCode(...bytes.slice(9 + seat * 11, 18 + seat * 11)).trimEnd());
    }
    return names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`
                            : names.join('');
  }

  // At start: a game kept by a tab that was discarded while hidden (a phone may do so without
  // pagehide) becomes the saved game where there is none; where there is one, the newer of the
  // two stays, and the other is dropped with a word. Under the saved game's lock.
  async function adoptOrphans() {
    if (!navigator.locks || blocked !== null) return;
    await navigator.locks.request(kPrefix + 'display.rdb', async () => {
      const live = new Set(((await navigator.locks.query()).held || []).map((lock) => lock.name));
      const orphans = [];
      for (let i = 0; i < window.localStorage.length; ++i) {
        const key = window.localStorage.key(i);
        if (key === null || !key.startsWith(kHiddenPrefix)) continue;
        const id = key.slice(kHiddenPrefix.length);
        if (!live.has(kPrefix + 'tab/' + id)) orphans.push(id);
      }
      const time = (key) => Number(toText(readKey(key) || new Uint8Array())) || 0;
      for (const id of orphans) {
        const game = readKey(kHiddenPrefix + id);
        const at = time(kPrefix + 'hidden-at/' + id);
        const saved = readRaw('display.rdb');
        if (game && game.length >= 75 && saved !== undefined) {
          if (saved === null || saved.length === 0) {
            writeRaw('display.rdb', game);
            writeKey(kSavedAtKey, toBytes(String(at)));
          } else if (at > time(kSavedAtKey)) {
            notice(`dropped-${id}`, `A newer game, left in a tab that closed, is now the saved ` +
                                    `game; the saved game of ${seatsOf(saved)} was dropped.`);
            writeRaw('display.rdb', game);
            writeKey(kSavedAtKey, toBytes(String(at)));
          } else {
            notice(`dropped-${id}`, `The game of ${seatsOf(game)}, left in a tab that closed, ` +
                                    'was dropped: the saved game is newer.');
          }
        }
        writeKey(kHiddenPrefix + id, null);
        writeKey(kPrefix + 'hidden-at/' + id, null);
      }
    });
  }

  // ---- Export and Import of the three files.
  function exportFiles() {
    let any = false;
    for (const name of kFiles) {
      const bytes = readRaw(name);
      if (!bytes || bytes.length === 0) continue;
      any = true;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }
    if (!any) say('There are no files to export yet.');
  }

  const int16 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8)) << 16 >> 16;
  const printable = (bytes, from, to) => bytes.slice(from, to).every((b) => b >= 32 && b !== 127);

  // Why `bytes` is no file of the terminal game called `name`, or null when it is one.
  function refusal(name, bytes) {
    if (!kFiles.includes(name)) return `only ${kFiles.join(', ')} can be imported`;
    // The terminal build leaves each file empty where it has nothing to keep yet (no colour
    // chosen, no saved game), as the game's own files do.
    if (bytes.length === 0) return null;
    if (name === 'kwcolor.rdb') {
      return bytes.length === 2 ? null : 'a display setting is 2 bytes';
    }
    if (name === 'display.rdb') {
      if (bytes.length !== 75 && bytes.length !== 115) return 'a saved game is 75 or 115 bytes';
      const seats = int16(bytes, 7);
      if (bytes[0] !== 0x4e || seats < 2 || seats > 6) return 'it holds no saved game';
      for (let seat = 0; seat < seats; ++seat) {
        if (!printable(bytes, 9 + seat * 11, 18 + seat * 11)) return 'its names are not text';
      }
      return null;
    }
    // kwfame.rdb
    if (bytes.length % 13 !== 0 || bytes.length > 65) return 'a Hall of Fame is up to 5 records of 13 bytes';
    for (let at = 0; at < bytes.length; at += 13) {
      const players = int16(bytes, at + 2);
      if (int16(bytes, at) < 1 || players < 2 || players > 6 || !printable(bytes, at + 4, at + 13)) {
        return 'its records are not games';
      }
    }
    return null;
  }

  // The last word of Export and Import, replacing the one before.
  function say(text) { $('message').textContent = text; }

  // Each file on its own: a refused one is named with its reason, and the others go in.
  async function importFiles(list) {
    const taken = [];
    const refused = [];
    const unstored = [];  // refused by the browser's storage
    for (const file of list) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const why = refusal(file.name, bytes);
      if (why !== null) {
        refused.push(`${file.name} is not a Vondalix file (${why}), and was left out`);
      } else if (fileWrite(file.name, bytes) !== 0) {
        unstored.push(file.name);
      } else {
        taken.push(file.name);
      }
    }
    const words = [];
    if (taken.length > 0) words.push(`Imported ${taken.join(', ')}.`);
    if (refused.length > 0) words.push(`Import refused: ${refused.join('; ')}.`);
    if (unstored.length > 0) words.push(`Import failed: the browser's storage refused ${unstored.join(', ')}.`);
    if (words.length > 0) say(words.join(' '));
  }

  // ---- Start-up.
  let orphansAdopted = Promise.resolve();
  let programCame = false;  // the program's script has asked for its code
  function start() {
    // A link to a table (table.js's, in the address) or to a replay or the recordings
    // (replay.js's): the server runs the game or the recording and this page shows it, so the
    // program is never instantiated. Those scripts (serverScripts) take the page over once they
    // have run.
    const query = new URLSearchParams(window.location.search);
    const takenOver = ['table', 'replay', 'recordings'].some((name) => query.has(name));
    if (takenOver) {
      serverScripts();
    } else {
      lockEarly('kwfame.rdb');
      window.addEventListener('load', () => { if (!programCame) releaseEarlyLocks(); });
      testRoom();
      // The program starts once the games other tabs left behind are adopted: begun first, so
      // that the lock's round trip runs while the page sets up and the program's code compiles.
      orphansAdopted = adoptOrphans().catch(() => {});
    }
    muted = readSwitch(kMuteKey);
    $('mute').checked = muted;
    $('mute').addEventListener('change', () => {
      muted = $('mute').checked;
      if (master !== null) master.gain.value = muted ? 0 : 1;
      keepSwitch(kMuteKey, muted);
    });
    readerKeys = readSwitch(kReaderKeysKey);
    $('reader-keys').checked = readerKeys;
    $('reader-keys').addEventListener('change', () => {
      readerKeys = $('reader-keys').checked;
      keepSwitch(kReaderKeysKey, readerKeys);
    });
    $('export').addEventListener('click', exportFiles);
    $('import').addEventListener('click', () => $('import-files').click());
    $('import-files').addEventListener('change', (event) => {
      importFiles([...event.target.files]).finally(() => { event.target.value = ''; });
    });
    buildTouchKeys();
    buildControls();
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    // The grid is fitted (and the screen focused) just before the first frame, in the layout
    // that frame does anyway, so that the page's script leaves the main thread at once to the
    // program's code on its way in; or at the first screen, should that come first.
    requestAnimationFrame(fitFirst);
    window.addEventListener('focus', () => {
      if (document.activeElement === document.body) screenElement.focus();
    });

    if (takenOver) {
      window.Module = { instantiateWasm() { return {}; } };
      return;
    }
    // The program (vondalix.js, deferred behind this script) reads this when it runs.
    window.Module = {
      onRuntimeInitialized() {
        module = window.Module;
        buildTables(module);
      },
      onAbort(what) {
        releaseEarlyLocks();
        notice('abort', `The game stopped on an error: ${what}`);
      },
      // The code index.html began to compile at once (else, or where a server sends it with
      // another type, compiled here), instantiated with the program's imports.
      instantiateWasm(imports, receive) {
        programCame = true;
        Promise.resolve(window.vondalixCode).then((code) => code || Promise.reject(new Error()))
          .catch(() => fetch('vondalix.wasm', { credentials: 'same-origin' })
            .then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)))
          .then((code) => Promise.all([WebAssembly.instantiate(code, imports), orphansAdopted])
            .then(([instance]) => receive(instance, code)))
          .catch((error) => loadFailed(`The game could not be loaded (${error.message}): reload the page.`));
        return {};
      },
      print(text) { console.log(text); },
      printErr(text) { console.warn(text); },
    };
    if (typeof WebAssembly !== 'object') {
      loadFailed('This browser has no WebAssembly: Vondalix cannot run here.');
    }
  }

  // The table server's scripts, which no game of this page's own needs: added at once where
  // the address names a table, a replay or the recordings, and otherwise only once the title
  // is up and only where a table server serves the page, which then offers "Host a table" and
  // its lobby (table.js, without a table in the address). They run in this order, then take
  // the page over.
  const kServerScripts = ['lobby.js', 'table.js', 'replay.js'];
  let serverScriptsAdded = false;
  function serverScripts() {
    if (serverScriptsAdded) return;
    serverScriptsAdded = true;
    Promise.all(kServerScripts.map((name) => new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.async = false;
      script.addEventListener('load', resolve);
      script.addEventListener('error', () => reject(new Error(`${name} could not be loaded`)));
      document.head.appendChild(script);
    }))).then(() => {
      if (VondalixTable.takesOver()) return;
      VondalixReplay.takesOver();
    }).catch((error) => notice('server-scripts', `${error.message}: reload the page.`));
  }
  function findTableServer() {
    if (serverScriptsAdded) return;
    fetch('api/server').then((reply) => (reply.ok ? reply.json() : null))
      .then((answer) => { if (answer !== null && answer.t === 'server') serverScripts(); })
      .catch(() => {});
  }

  function loadFailed(text = 'The game could not be loaded: reload the page.') {
    releaseEarlyLocks();
    $('loading').textContent = text;
    notice('load', text);
  }

  // The service worker keeps the site for offline visits. A newer version of the site that it
  // finds takes over once this page has all its files, so the next visit is the new version.
  function keepSite() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').then((registration) => {
      const takeOver = (worker) => {
        if (!worker) return;
        if (worker.state === 'installed') {
          worker.postMessage('take-over');
          return;
        }
        worker.addEventListener('statechange', () => {
          if (worker.state === 'installed') worker.postMessage('take-over');
        });
      };
      takeOver(registration.waiting);
      takeOver(registration.installing);
      registration.addEventListener('updatefound', () => takeOver(registration.installing));
      // Looked for at every visit, not only when the browser gets round to it.
      return registration.update();
    }).catch((error) => console.warn(`No offline copy of the site: ${error.message}`));
  }

  // ---- The bar's controls beyond the files: full screen, the menu a phone folds the bar into,
  // and Play again once the program has ended.
  function buildControls() {
    const full = $('fullscreen');
    full.hidden = !document.fullscreenEnabled;
    full.addEventListener('click', () => {
      const done = document.fullscreenElement ? document.exitFullscreen()
        : document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      Promise.resolve(done).catch(() => {}).finally(() => screenElement.focus());
    });
    document.addEventListener('fullscreenchange', () => {
      full.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
      full.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    });
    const menu = $('menu');
    menu.addEventListener('click', () => {
      const open = document.body.classList.toggle('menu-open');
      menu.setAttribute('aria-expanded', open ? 'true' : 'false');
    });
    // A program ended is started anew from the title, as a new visit starts it.
    $('play-again').addEventListener('click', () => window.location.reload());
    if (touchScreen) {
      $('focus-hint').textContent = 'Keys go to the game when its screen has the focus: tap it.';
    }
  }

  // The page's switches, kept across visits where storage allows (else for this visit).
  function readSwitch(key) {
    try { return window.localStorage.getItem(key) === '1'; } catch (ignored) { return false; }
  }
  function keepSwitch(key, on) {
    try { window.localStorage.setItem(key, on ? '1' : '0'); } catch (ignored) { /* this visit only */ }
  }

  function programEnded() {
    notice('ended', 'The game has ended.');
    document.body.classList.add('ended');
    $('play-again').hidden = false;
    $('play-again').focus();
  }

  // ---- The narrated lines, for screen readers: a log (a polite live region) inside the
  // application, so that a reader enters its focus mode there. Each batch of lines said
  // together is one element, added whole and never changed, so that it is announced once, in
  // order; the oldest going is not announced.
  const readerElement = $('reader-lines');
  const readerText = (bytes) => Array.from(bytes, (byte) => glyphs[byte]).join('');
  function readerBatch(bytes) {
    const lines = [];
    let start = 0;
    for (let i = 0; i <= bytes.length; ++i) {
      if (i === bytes.length || bytes[i] === 10) {
        lines.push(readerText(bytes.subarray(start, i)));
        start = i + 1;
      }
    }
    const batch = document.createElement('div');
    batch.textContent = lines.join('\n');
    readerElement.appendChild(batch);
    while (readerElement.childElementCount > kReaderLines) readerElement.firstElementChild.remove();
  }
  let readerKeys = false;
  const readerKeysOn = () => readerKeys;

  // What the browser tests read: the cells and the stored files.
  const test = {
    cell(row, column) {
      const at = ((row - 1) * kColumns + (column - 1)) * 3;
      return { ch: grid[at], fg: grid[at + 1], bg: grid[at + 2] };
    },
    rowBytes(row) {
      return Array.from({ length: kColumns }, (_, i) => grid[((row - 1) * kColumns + i) * 3]);
    },
    files() {
      const files = {};
      for (const name of kFiles) {
        const bytes = readRaw(name);
        if (bytes) files[name] = Array.from(bytes);
      }
      return files;
    },
    // Every stored value of the game's but the three files, by key without the prefix.
    kept() {
      const kept = {};
      for (let i = 0; i < window.localStorage.length; ++i) {
        const key = window.localStorage.key(i);
        if (!key.startsWith(kPrefix) || kFiles.includes(key.slice(kPrefix.length))) continue;
        kept[key.slice(kPrefix.length)] = Array.from(toBytes(window.localStorage.getItem(key)));
      }
      return kept;
    },
    tabId: () => tabId,
    // The number of the key wait the game is in now (no deadline), or 0 when it is not in one.
    keyWait: () => (waiter !== null && waiter.timer === null ? keyWaits : 0),
    // The phase the blinking cells show.
    blinkVisible: () => blinkVisible,
    // The blink's phase by the clock (true while nothing blinks), which the cursor's animation
    // follows.
    blinkPhase: () => blinkOrigin === null || stepAt(performance.now()) % 2 === 0,
    // Shows one phase of the blink, the cells' and the cursor's, and stops it there until the
    // screen changes.
    holdBlink(visible) {
      if (blinkTimer !== null) clearTimeout(blinkTimer);
      blinkTimer = null;
      showBlinkPhase(visible);
      for (const animation of cursorElement.getAnimations()) {
        animation.pause();
        animation.currentTime = visible ? 0 : kBlinkPhase;
      }
    },
    firstPresent: () => firstPresent,
    tonesPlayed: () => tonesPlayed,
  };

  // The script comes after the page's elements (inline at the end of the body, as the site has
  // it, or deferred): it starts at once, before the program's script runs.
  $('menu') !== null ? start() : document.addEventListener('DOMContentLoaded', start);

  return {
    now, notice, present, takeKey, awaitKey, playTone, fileLength, fileCopy, fileWrite,
    fileRemove, tryLock, releaseLock, holdClear, holdFile, pendingSnapshotTake, pendingKey,
    pendingRecord, pendingRemove, pendingOwnKey, programEnded, readerBatch, readerKeysOn,
    loadFailed, test, useTables, startSound,
    // For table.js: where keys go (and how a character becomes one) while at a table.
    sendKeysTo(sink, toKey) { keySink = sink; characterKey = toKey; },
  };
})();
