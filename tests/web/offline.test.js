// The page as an installed web app: after one visit it plays without the network, a new
// build replaces the kept one, and Chromium finds it installable.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const s = require('./support');

let browser;

before(async () => {
  browser = await s.launch();
});

after(async () => {
  if (browser) await browser.close();
});

async function untilControlled(page) {
  await s.waitFor(page, () => navigator.serviceWorker.controller !== null, null, 15000);
}

test('after one visit the page loads and plays with the network gone', async () => {
  const server = await s.serve();
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url + '?seed=4');
  await untilControlled(page);
  await server.close();
  await context.setOffline(true);

  const kTick = 60;
  await page.goto(server.url + `?seed=4&speed=10&ticks=${kTick}`);
  await s.waitFor(page, () => kel.paused, null, 15000);
  assert.equal(await page.evaluate(() => kel.error), null);
  const snap = s.headlessSnapshot('kel-demo 1\nseed 4\n', kTick, s.freshDataDir());
  const rgb = await s.canvasPixelCentres(page);
  assert.deepEqual(s.canvasMismatches(rgb, snap), [], 'the credits as the headless host shows them');
  await context.close();
});

test('a new build replaces the kept page on the visit after the one that finds it', async () => {
  const root = s.tempDir('site');
  for (const f of fs.readdirSync(s.webDir()))
    if (fs.statSync(path.join(s.webDir(), f)).isFile()) fs.copyFileSync(path.join(s.webDir(), f), path.join(root, f));
  const server = await s.serve({}, root);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await untilControlled(page);
  assert.equal(await page.title(), 'KEL');

  // The next build: a page that says so, and a worker with its own version.
  const edit = (f, from, to) => {
    const text = fs.readFileSync(path.join(root, f), 'utf8');
    assert.ok(text.includes(from), `${f} holds ${from}`);
    fs.writeFileSync(path.join(root, f), text.replace(from, to));
  };
  edit('index.html', '<title>KEL</title>', '<title>KEL, the next build</title>');
  const version = /const kVersion = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(root, 'sw.js'), 'utf8'))[1];
  edit('sw.js', version, 'feedfacefeedface');

  await page.goto(server.url);
  assert.equal(await page.title(), 'KEL', 'this visit still plays the kept page');
  const kept = () => page.evaluate(() => caches.keys());
  for (let i = 0; i < 300 && String(await kept()) !== `kel-page ${server.url} feedfacefeedface`; i++)
    await page.waitForTimeout(50);
  assert.deepEqual(await kept(), [`kel-page ${server.url} feedfacefeedface`], 'the new files, kept alone');
  await page.goto(server.url);
  assert.equal(await page.title(), 'KEL, the next build', 'the visit after plays the new one');
  await s.waitFor(page, () => kel.tick >= 3, null, 10000);
  await context.close();
  await server.close();
});

test('Chromium can install the page', async () => {
  const server = await s.serve();
  const context = await s.launchWithProfile();
  const page = await context.newPage();
  await page.goto(server.url);
  await untilControlled(page);
  const cdp = await context.newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest parses');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  // The icons it names are there, at the sizes it gives.
  for (const icon of JSON.parse(manifest.data).icons) {
    const size = await page.evaluate((src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(`${img.naturalWidth}x${img.naturalHeight}`);
      img.onerror = () => resolve('missing');
      img.src = src;
    }), icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
  await context.close();
  await server.close();
});
