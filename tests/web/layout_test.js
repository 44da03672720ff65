'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, waitForRow } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// The boxes of the page's parts, in CSS px, and whether each is shown.
const layout = (page) => page.evaluate(() => {
  const box = (id) => {
    const element = document.getElementById(id);
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height, right: x + width, bottom: y + height,
             shown: width > 0 && height > 0 && getComputedStyle(element).visibility !== 'hidden' };
  };
  return { screen: box('screen'), keys: box('touch-keys'), bar: box('bar'), menu: box('menu'),
           hint: box('turn-hint'), width: innerWidth, height: innerHeight };
});

const resized = async (page, viewport) => {
  await page.setViewportSize(viewport);
  await page.waitForFunction(({ width, height }) => innerWidth === width && innerHeight === height, viewport);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
};

const within = (box, l) => box.x >= -0.5 && box.y >= -0.5 && box.right <= l.width + 0.5 && box.bottom <= l.height + 0.5;

// Each case: a window, and what its layout must give.
const kLayouts = [
  { what: 'a phone in landscape', viewport: { width: 844, height: 390 }, touch: true, check(l) {
    assert.ok(l.screen.width / 80 >= 10, `cells ${l.screen.width / 80} px wide`);
    assert.ok(l.screen.height >= l.height - 25, `the grid takes the height: ${l.screen.height}`);
    assert.ok(l.keys.shown && l.keys.x >= l.screen.right - 0.5, 'the keys beside the grid');
    assert.ok(!l.bar.shown && l.menu.shown, 'the bar folded into the menu button');
    assert.ok(!l.hint.shown);
  } },
  { what: 'a phone in portrait', viewport: { width: 390, height: 844 }, touch: true, check(l) {
    assert.ok(l.hint.shown, 'the offer to turn the phone');
    assert.ok(l.screen.width >= l.width * 0.95, `the grid takes the width: ${l.screen.width}`);
    assert.ok(l.keys.shown && l.keys.y >= l.screen.bottom - 0.5, 'the keys below the grid');
    assert.ok(l.bar.shown && !l.menu.shown);
  } },
  { what: 'a desktop window', viewport: { width: 1280, height: 720 }, touch: false, check(l) {
    assert.ok(!l.keys.shown && l.bar.shown && !l.menu.shown && !l.hint.shown);
    assert.ok(l.screen.height >= (l.height - l.bar.height) * 0.9, 'the grid takes the height');
  } },
  { what: '1280 by 720 at 400 % zoom', viewport: { width: 320, height: 180 }, touch: false, check() {} },
];

for (const { what, viewport, touch, check } of kLayouts) {
  test(`the layout of ${what}: the grid and the Help box on screen`, async () => {
    const context = await browser.newContext({ viewport, hasTouch: touch, isMobile: touch });
    const page = await openGame(context, site.url);
    await waitForRow(page, 13, 'Press any key to continue');
    const l = await layout(page);
    assert.ok(within(l.screen, l), `the grid within the window: ${JSON.stringify(l.screen)}`);
    check(l);
    if (l.menu.shown) {
      await page.click('#menu');
      assert.ok((await layout(page)).bar.shown, 'the menu button unfolds the bar');
    }
    await page.click('#help summary');
    const help = await page.evaluate(() => {
      const { x, y, width, height } = document.querySelector('#help > div').getBoundingClientRect();
      return { x, y, right: x + width, bottom: y + height };
    });
    assert.ok(within(help, l), `the Help box within the window: ${JSON.stringify(help)}`);
    await context.close();
  });
}

// In the page: whether the first screenshot has ink, and the first pixel row where the two
// differ (-1 for none).
async function compare([first, second]) {
  const decode = async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return context.getImageData(0, 0, image.width, image.height);
  };
  const [a, b] = [await decode(first), await decode(second)];
  let lit = false;
  for (let at = 0; at < a.data.length; at += 4) lit ||= a.data[at] + a.data[at + 1] + a.data[at + 2] > 60;
  for (let at = 0; at < a.data.length; ++at) {
    if (a.data[at] !== b.data[at]) return { lit, cut: Math.floor(at / 4 / a.width) };
  }
  return { lit, cut: -1 };
}

// Windows from a font of 6 px up.
const kSizes = [
  { width: 400, height: 180 }, { width: 420, height: 200 }, { width: 500, height: 240 },
  { width: 844, height: 390 }, { width: 1000, height: 600 }, { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
];
// The title's rows: the shaded blocks, capitals, and descenders of g, y and p.
const kRows = [1, 5, 7, 9, 11, 13];

// Each row of the title, with the others' text made invisible (their backgrounds still drawn),
// must look the same as when nothing at all can cut it or paint over it: no overflow clipped,
// and drawn above its neighbours.
test('no glyph is cut at any size from 6 px up', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await waitForRow(page, 13, 'Press any key to continue');
  await page.addStyleTag({ content: '#grid .row.other span { color: transparent !important; } ' +
                                    '#grid .row.free { overflow: visible !important; position: relative; z-index: 1; }' });
  const sizes = [];
  for (const viewport of kSizes) {
    await resized(page, viewport);
    const font = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('grid')).fontSize));
    sizes.push(font);
    for (const row of kRows) {
      const box = await page.evaluate((row) => {
        const rows = document.querySelectorAll('#grid .row');
        rows.forEach((element, i) => element.classList.toggle('other', i !== row - 1));
        const { x, y, width, height } = rows[row - 1].getBoundingClientRect();
        return { x, y, width, height };
      }, row);
      const top = Math.max(0, Math.floor(box.y - box.height / 2));
      const clip = { x: Math.max(0, Math.floor(box.x)), y: top, width: Math.floor(box.width),
                     height: Math.min(viewport.height, Math.ceil(box.y + box.height * 1.5)) - top };
      const drawn = (await page.screenshot({ clip, scale: 'css' })).toString('base64');
      await page.evaluate((row) => document.querySelectorAll('#grid .row')[row - 1].classList.add('free'), row);
      const free = (await page.screenshot({ clip, scale: 'css' })).toString('base64');
      await page.evaluate((row) => document.querySelectorAll('#grid .row')[row - 1].classList.remove('free'), row);
      const where = `row ${row} at ${font.toFixed(2)} px (${viewport.width}x${viewport.height})`;
      const { lit, cut } = await page.evaluate(compare, [drawn, free]);
      assert.ok(lit, `${where}: drawn`);
      assert.equal(cut, -1, `${where}: cut at pixel row ${cut} of ${clip.height}`);
    }
  }
  assert.ok(Math.min(...sizes) < 6.5, `the smallest size: ${Math.min(...sizes)}`);
  await context.close();
});
