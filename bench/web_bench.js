// Figures of the browser build, not timed tests: node bench/web_bench.js (after building the
// web preset and `npm ci` in tests/web).
//   - navigation to the complete title screen on localhost (median of 10 fresh pages), beside
//     the load of an empty page measured the same way, in pairs;
//   - the site's bytes as a gzip-compressing server sends them, and those of the game's files
//     (the page, its scripts, the program) alone;
//   - on a slow link (2,000 ms latency, 50 KB/s), the time to the "Loading…" line;
//   - task time over 10 s at a roll prompt with highlight 4, and over 30 s at a name prompt
//     (the cursor blinking), beside an empty page measured the same way (DevTools' metrics:
//     the page's main thread; beside it the CPU time of all the browser's processes), each a
//     fresh page of its own;
//     at the name prompt also under reduced motion (nothing blinks: what the page costs after
//     its load by itself, its heap's first collection among it), and an empty page with only a
//     square blinking as the cursor does (the least any blink of 250 ms phases costs).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const support = require('../tests/web/support');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Task time of the page's main thread (DevTools' TaskDuration) and CPU time of every process of
// the browser over `seconds`, on a fresh page in a fresh context: `open` navigates it and takes
// it where it is to wait, and the window starts kWindowStart after the navigation's start.
// Every page measured is navigated to an address served by serve_site and asked through
// playwright's injected script before the window (the empty pages once, the game at every
// wait), so that what the benchmark itself leaves in a page (playwright's script, and no
// document before it) is the same for all.
const kWindowStart = 2000;  // ms after the start of navigation
async function taskTime(browser, open, seconds = 10, contextOptions = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await open(context);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const processes = await browser.newBrowserCDPSession();
  const metric = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const cpu = async () => new Map((await processes.send('SystemInfo.getProcessInfo')).processInfo
    .map((process) => [process.id, process.cpuTime]));
  // The window starts at the same time after the start of navigation on every page, so that
  // what a browser does some time after any load (V8's collection of the load's garbage) falls
  // alike: a page's own timer, since a poll from here would run script in the page.
  await page.evaluate((at) => new Promise((resolve) => setTimeout(resolve, at - performance.now())),
                      kWindowStart);
  const before = [await metric(), await cpu()];
  await page.waitForTimeout(seconds * 1000);
  const after = await cpu();
  let all = 0;  // over the processes there at the end (one that ended meanwhile is left out)
  for (const [id, time] of after) all += time - (before[1].get(id) || 0);
  const taken = [(await metric()) - before[0], all];
  await processes.detach();
  await context.close();
  return { main: taken[0] * 1000, all: taken[1] * 1000 };
}

const kEmpty = '<!doctype html><title>-</title><p>-</p>';
// The cursor's blink alone: an 8 by 2 px square on a layer of its own, blinking by the same
// opacity animation in steps, which the compositor runs.
const kBlinkingSquare = `${kEmpty}<style>@keyframes b{50%{opacity:0}}div{position:absolute;` +
  'width:8px;height:2px;background:#aaa;will-change:opacity;animation:b 500ms step-end infinite}' +
  '</style><div></div>';

// From the start of navigation to the load event of an empty page, served the same way.
async function emptyLoad(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  const time = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
  await context.close();
  return time;
}

// `node bench/web_bench.js idle` gives the task times alone.
const idleOnly = process.argv[2] === 'idle';

(async () => {
  const site = await support.serveSite();
  const browser = await support.launch();
  try {
    const emptyFolder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vondalix-empty-'));
    fs.writeFileSync(path.join(emptyFolder, 'index.html'), kEmpty);
    fs.writeFileSync(path.join(emptyFolder, 'square.html'), kBlinkingSquare);
    const emptySite = await require('../scripts/serve_site').serveSite(emptyFolder);
    if (!idleOnly) {
      // In pairs, the game and the empty page one after the other, so that both see the same load
      // of a shared machine; the first pair warms the browser up and is left out.
      const times = [];
      const empties = [];
      for (let i = 0; i <= 10; ++i) {
        const context = await browser.newContext();
        const page = await support.openGame(context, site.url);
        // Not asked while it loads: the test hook's first use compiles playwright's script on the
        // page's main thread, which the empty page does not pay.
        await page.waitForTimeout(400);
        await support.waitForRow(page, 13, 'Press any key to continue');
        // From the start of navigation (the page's time origin) to the title screen's showing.
        const time = await page.evaluate(() => VondalixPage.test.firstPresent());
        await context.close();
        const empty = await emptyLoad(browser, emptySite.url);
        if (i === 0) continue;
        times.push(time);
        empties.push(empty);
      }
      console.log(`navigation to the title screen: median ${median(times).toFixed(1)} ms ` +
                  `(${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)}); ` +
                  `an empty page's load: median ${median(empties).toFixed(1)} ms ` +
                  `(${(median(times) / median(empties)).toFixed(2)} times; the median pair ` +
                  `${median(times.map((time, i) => time / empties[i])).toFixed(2)} times)`);

      let plain = 0;
      let gzipped = 0;
      let game = 0;
      // What the game's page loads: index.html holds its stylesheet and page.js (page.js is a
      // file of the site too, not loaded again); table.js, lobby.js and replay.js, which the page
      // fetches only at a table's, a replay's or the recordings' address or from a table server,
      // are counted apart.
      const kGameFiles = new Set(['index.html', 'vondalix.js', 'vondalix.wasm']);
      const kServerPages = new Set(['table.js', 'lobby.js', 'replay.js']);
      let table = 0;
      for (const name of fs.readdirSync(support.kSite)) {
        const bytes = fs.readFileSync(path.join(support.kSite, name));
        const size = zlib.gzipSync(bytes, { level: 9 }).length;
        plain += bytes.length;
        gzipped += size;
        if (kGameFiles.has(name)) game += size;
        if (kServerPages.has(name)) table += size;
        console.log(`  ${name}: ${bytes.length} bytes, ${size} gzip-compressed`);
      }
      console.log(`site: ${plain} bytes, ${gzipped} bytes gzip-compressed; the game's files ` +
                  `(${[...kGameFiles].join(', ')}) ${game} bytes gzip-compressed; the table ` +
                  `server's scripts (${[...kServerPages].join(', ')}, not the game's) ${table}`);

      // A slow link: DevTools' throttling of a fresh page, to the "Loading…" line's first paint.
      {
        const context = await browser.newContext();
        const page = await context.newPage();
        const session = await context.newCDPSession(page);
        await session.send('Network.enable');
        await session.send('Network.emulateNetworkConditions', {
          offline: false, latency: 2000, downloadThroughput: 50 * 1024, uploadThroughput: 50 * 1024,
        });
        const start = Date.now();
        await page.goto(site.url, { waitUntil: 'commit', timeout: 60000 });
        await page.waitForFunction(() => {
          const loading = document.getElementById('loading');
          return loading && loading.getClientRects().length > 0 && performance.getEntriesByType('paint').length > 0;
        }, null, { polling: 10, timeout: 60000 });
        const paint = await page.evaluate(() => performance.getEntriesByType('paint')[0].startTime);
        const seen = Date.now() - start;
        await page.waitForFunction(() => typeof VondalixPage === 'object', null, { timeout: 120000 });
        await support.waitForRow(page, 13, 'Press any key to continue', 120000);
        const title = Date.now() - start;
        console.log(`slow link (2,000 ms, 50 KB/s): "Loading…" painted at ${paint.toFixed(0)} ms ` +
                    `(seen from node at ${seen} ms), the title at ${title} ms`);
        await context.close();
      }
    }

    // An empty page (or the blinking square) from the empty site, asked once.
    const emptyPage = (name = '') => async (context) => {
      const page = await context.newPage();
      await page.goto(emptySite.url + name);
      await page.waitForFunction(() => document.readyState === 'complete');
      return page;
    };
    const toRoll = async (context) => {
      const page = await support.openGame(context, site.url, { colour: 4 });
      await support.waitForRow(page, 13, 'Press any key to continue');
      await support.type(page, ' N2');
      await support.type(page, '10\r');
      await support.type(page, 'Ann\r');
      await support.type(page, 'Bob\r');
      await support.waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
      await support.waitForKeyWait(page);
      return page;
    };
    const toName = async (context) => {
      const page = await support.openGame(context, site.url, { colour: 4 });
      await support.waitForRow(page, 13, 'Press any key to continue');
      await support.type(page, ' N2');
      await support.type(page, '10\r');
      await support.waitForRow(page, 16, 'Name of Player #  1 ? ');
      await support.waitForKeyWait(page);
      return page;
    };
    // Each case kRounds times, the cases in turn (a shared machine's load, and when a page's
    // collections fall, vary from one window to the next): medians, and the range of the main
    // thread's.
    const kRounds = 3;
    const rounds = async (cases) => {
      const taken = cases.map(() => []);
      for (let round = 0; round < kRounds; ++round) {
        for (const [i, [open, seconds, options]] of cases.entries()) {
          taken[i].push(await taskTime(browser, open, seconds, options));
        }
      }
      return taken.map((times) => {
        const main = times.map((time) => time.main);
        return { main: median(main), all: median(times.map((time) => time.all)), low: Math.min(...main),
                 high: Math.max(...main) };
      });
    };
    const both = ({ main, all, low, high }) => `${main.toFixed(2)} ms (${low.toFixed(2)} to ` +
      `${high.toFixed(2)}; all the browser's processes ${all.toFixed(0)} ms)`;
    const [roll, empty] = await rounds([[toRoll, 10], [emptyPage(), 10]]);
    console.log(`task time over 10 s at a roll prompt: ${both(roll)}; an empty page: ${both(empty)}`);
    const [name, empty30, still, square] = await rounds([
      [toName, 30], [emptyPage(), 30], [toName, 30, { reducedMotion: 'reduce' }],
      [emptyPage('square.html'), 30]]);
    console.log(`task time over 30 s at a name prompt: ${both(name)}; an empty page: ${both(empty30)}, ` +
                `${(name.main / empty30.main).toFixed(2)} times; under reduced motion ${both(still)}; ` +
                `an empty page with a blinking square ${both(square)}`);
    await emptySite.close();
  } finally {
    await browser.close();
    await site.close();
  }
})();
