'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, rowText, waitForRow } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

test('title screen, then the colour question', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url, { colour: null });
  await waitForRow(page, 13, 'Press any key to continue');
  assert.equal(await rowText(page, 4), '      \xB2\xB2    V O N D A L I X    \xB2\xB2');
  console.log(await rowText(page, 13));
  await context.close();
});
