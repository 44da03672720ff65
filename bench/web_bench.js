// Figures of the browser build, not timed tests: node bench/web_bench.js (after building the
// web preset and `npm ci` in tests/web).
//   - navigation to the complete title screen on localhost (median of 10 fresh pages), beside
//     the load of an empty page measured the same way, in pairs;
//   - the site's bytes as a gzip-compressing server sends them, and those of the game's files
//     (the page, its scripts, the program) alone;
//   - on a slow link (2,000 ms latency, 50 KB/s), the time to the "Loading…" line;
//   - task time over 10 s at a roll prompt with highlight 4, and over 30 s at a name prompt
//     (the cursor blinking), beside an empty page measured the same way (DevTools' metrics);
//     at the name prompt also under reduced motion (nothing blinks: what the page costs after
//     its load by itself, its heap's first collection among it), and an empty page with only a
//     square blinking as the cursor does (the least any blink of 250 ms phases costs).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const support = require('../tests/web/support');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function taskTime(context, prepare, seconds = 10) {
  const page = await context.newPage();
  await prepare(page);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const metric = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = await metric();
  await page.waitForTimeout(seconds * 1000);
  const taken = (await metric()) - before;
  await page.close();
  return taken * 1000;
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

(async () => {
  const site = await support.serveSite();
  const browser = await support.launch();
  try {
    const emptyFolder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vondalix-empty-'));
    fs.writeFileSync(path.join(emptyFolder, 'index.html'), kEmpty);
    const emptySite = await require('../scripts/serve_site').serveSite(emptyFolder);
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
    await emptySite.close();
    console.log(`navigation to the title screen: median ${median(times).toFixed(1)} ms ` +
                `(${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)}); ` +
                `an empty page's load: median ${median(empties).toFixed(1)} ms ` +
                `(${(median(times) / median(empties)).toFixed(2)} times; the median pair ` +
                `${median(times.map((time, i) => time / empties[i])).toFixed(2)} times)`);

    let plain = 0;
    let gzipped = 0;
    let game = 0;
    // What the game's page loads: index.html holds its stylesheet and page.js (page.js is a
    // file of the site too, for other pages, not loaded again); table.js, lobby.js and replay.js,
    // deferred, for the table server's pages, are counted apart.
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
                `(${[...kGameFiles].join(', ')}) ${game} bytes gzip-compressed, ${game + table} ` +
                `with ${[...kServerPages].join(' and ')}`);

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

    const context = await browser.newContext();
    const roll = await taskTime(context, async (page) => {
      await page.goto(site.url);
      await page.evaluate(() => localStorage.setItem('vondalix/kwcolor.rdb', '\x04\x00'));
      await page.reload();
      await support.waitForRow(page, 13, 'Press any key to continue');
      await support.type(page, ' N2');
      await support.type(page, '10\r');
      await support.type(page, 'Ann\r');
      await support.type(page, 'Bob\r');
      await support.waitForRow(page, 16, 'Ann ! Press ANY KEY to roll dice.');
      await support.waitForKeyWait(page);
    });
    const empty = await taskTime(context, (page) => page.setContent(kEmpty));
    console.log(`task time over 10 s at a roll prompt: ${roll.toFixed(2)} ms ` +
                `(an empty page: ${empty.toFixed(2)} ms)`);
    const toName = (reduced) => async (page) => {
      if (reduced) await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.goto(site.url);
      await page.evaluate(() => localStorage.setItem('vondalix/kwcolor.rdb', '\x04\x00'));
      await page.reload();
      await support.waitForRow(page, 13, 'Press any key to continue');
      await support.type(page, ' N2');
      await support.type(page, '10\r');
      await support.waitForRow(page, 16, 'Name of Player #  1 ? ');
      await support.waitForKeyWait(page);
    };
    const name = await taskTime(context, toName(false), 30);
    const empty30 = await taskTime(context, (page) => page.setContent(kEmpty), 30);
    const still = await taskTime(context, toName(true), 30);
    const square = await taskTime(context, (page) => page.setContent(kBlinkingSquare), 30);
    console.log(`task time over 30 s at a name prompt: ${name.toFixed(2)} ms ` +
                `(an empty page: ${empty30.toFixed(2)} ms, ${(name / empty30).toFixed(2)} times; ` +
                `under reduced motion ${still.toFixed(2)} ms; an empty page with a blinking ` +
                `square ${square.toFixed(2)} ms)`);
    await context.close();
  } finally {
    await browser.close();
    await site.close();
  }
})();
