// Figures of the browser build, not timed tests: node bench/web_bench.js (after building the
// web preset and `npm ci` in tests/web).
//   - navigation to the complete title screen on localhost (median of 10 fresh pages);
//   - the site's bytes as a gzip-compressing server sends them;
//   - task time over 10 s at a roll prompt with highlight 4 (DevTools' Performance metrics),
//     beside an empty page measured the same way.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const support = require('../tests/web/support');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function taskTime(context, prepare) {
  const page = await context.newPage();
  await prepare(page);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const metric = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = await metric();
  await page.waitForTimeout(10000);
  const taken = (await metric()) - before;
  await page.close();
  return taken * 1000;
}

(async () => {
  const site = await support.serveSite();
  const browser = await support.launch();
  try {
    const times = [];
    for (let i = 0; i < 10; ++i) {
      const context = await browser.newContext();
      const page = await support.openGame(context, site.url);
      await support.waitForRow(page, 13, 'Press any key to continue');
      // From the start of navigation (the page's time origin) to the title screen's showing.
      times.push(await page.evaluate(() => VondalixPage.test.firstPresent()));
      await context.close();
    }
    console.log(`navigation to the title screen: median ${median(times).toFixed(1)} ms ` +
                `(${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)})`);

    let plain = 0;
    let gzipped = 0;
    for (const name of fs.readdirSync(support.kSite)) {
      const bytes = fs.readFileSync(path.join(support.kSite, name));
      plain += bytes.length;
      gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
    }
    console.log(`site: ${plain} bytes, ${gzipped} bytes gzip-compressed`);

    const context = await browser.newContext();
    const game = await taskTime(context, async (page) => {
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
    const empty = await taskTime(context, (page) => page.setContent('<!doctype html><title>-</title>'));
    console.log(`task time over 10 s at a roll prompt: ${game.toFixed(2)} ms ` +
                `(an empty page: ${empty.toFixed(2)} ms)`);
    await context.close();
  } finally {
    await browser.close();
    await site.close();
  }
})();
