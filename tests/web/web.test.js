// The page played in Chromium with a keyboard: typed keys give the headless host's picture
// of the same tick and start the sound, a new high score survives a reload, a hidden page
// stands still, and a page address the game cannot use says why.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { test } = require('node:test');
const s = require('./support');

// The title's attract loop shows the table at this tick when the credits are skipped.
const kTableTick = 380;
const kTitleDemo = 'kel-demo 1\nseed 99\n5 Space\n';

const env = s.sharedBrowser(() => ({ '/test/title.demo': kTitleDemo, '/test/huge.demo': 'x'.repeat(5 << 20) }));

async function openPage(query, context) {
  const page = await (context || env.browser).newPage({ viewport: { width: 960, height: 720 } });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(env.server.url + query);
  return page;
}


test('keys typed in the page give the headless picture of the same tick', async () => {
  const kHold = 420;
  const page = await openPage(`?seed=4321&ticks=${kHold}&speed=8`);
  await page.evaluate(() => {
    window.defaultKept = [];
    window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) defaultKept.push(e.key); });
  });
  const at = async (tick, keys) => {
    await s.waitFor(page, (t) => kel.tick >= t, tick, 30000);
    for (const k of keys) await page.keyboard.press(k);
  };
  await at(10, ['Space']); // ends the credits
  await at(40, ['Space']); // waits in the buffer for the attract loop, then starts the game
  await at(340, ['ArrowLeft', 'ArrowLeft', 'ArrowDown']);
  await at(370, ['ArrowRight', 'x', 'Shift', 'ArrowDown']);
  await s.waitFor(page, () => kel.paused, null, 30000);

  const demo = await page.evaluate(() => kel.recording());
  for (const key of ['Space', 'Left', 'Right', 'Down', 'x'])
    assert.match(demo, new RegExp(`^\\d+ ${key}$`, 'm'), `the page entered ${key}`);
  assert.deepEqual(await page.evaluate(() => defaultKept), ['Shift'],
                   'the game keeps its keys from the page (no scrolling), and only those');

  // The first key started the sound, and the title's tones reached the audio thread.
  await s.waitFor(page, () => kel.soundPlayed > 0, null, 10000);
  assert.notEqual(await page.evaluate(() => kel.sound), 'off');
  assert.ok((await page.evaluate(() => kel.soundPeak)) > 0, 'the speaker sounded');

  const snap = s.headlessSnapshot(demo, kHold, s.freshDataDir());
  const frame = await page.evaluate(() => kel.frame());
  assert.equal(frame.tick, kHold);
  assert.ok(frame.graphics);
  assert.ok(Buffer.from(frame.pixels).equals(Buffer.from(snap.pixels)), 'frame buffer');
  await s.expectCanvasEquals(page, snap);
  await page.close();
});

test('a new high score is still in the table after a reload', async () => {
  const bot = s.botGame({ seed: 7, name: 'KEYS', lazy: true });
  const context = await env.browser.newContext();
  const page = await openPage('?seed=7&speed=50&ticks=0', context);
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, s.demoKeys(bot.demo), s.byKeyboard(page));
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 60000);
  assert.equal(await page.evaluate(() => kel.error), null);
  assert.ok((await page.evaluate(() => kel.saves)) > 0, 'the page saved the table');

  const withScore = s.headlessSnapshot(kTitleDemo, kTableTick, bot.dataDir);
  const withoutScore = s.headlessSnapshot(kTitleDemo, kTableTick, s.freshDataDir());
  assert.ok(!Buffer.from(withScore.pixels).equals(Buffer.from(withoutScore.pixels)),
            `tick ${kTableTick} must show the table with the bot's score in it`);

  await page.goto(`${env.server.url}?seed=99&ticks=0&speed=25`);
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, s.demoKeys(kTitleDemo), s.byKeyboard(page));
  await s.holdAt(page, kTableTick);
  await s.expectCanvasEquals(page, withScore);
  await context.close();

  // A browser without the saved table shows the table the page was built with.
  const fresh = await env.browser.newContext();
  const other = await openPage(`?seed=99&ticks=0&speed=25`, fresh);
  await s.waitFor(other, () => kel.paused, null, 10000);
  await s.pressAtTicks(other, s.demoKeys(kTitleDemo), s.byKeyboard(other));
  await s.holdAt(other, kTableTick);
  await s.expectCanvasEquals(other, withoutScore);
  await fresh.close();
});

test('a hidden page stops the clock until it is shown again', async () => {
  const page = await openPage('?seed=5');
  await s.waitFor(page, () => kel.tick >= 5, null, 10000);
  const setHidden = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', {
        configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  await setHidden(true);
  const hiddenAt = await page.evaluate(() => kel.tick);
  await page.waitForTimeout(600); // eleven ticks' worth
  // The tick under way when the page went away may still end.
  assert.ok((await page.evaluate(() => kel.tick)) <= hiddenAt + 1, 'the clock ran while hidden');
  await setHidden(false);
  await s.waitFor(page, (t) => kel.tick >= t + 3, hiddenAt, 10000);
  await page.close();
});

test('a page address the game cannot use says what is wrong, and the game does not start', async (t) => {
  const cases = [
    { query: '?demo=test/missing.demo', says: /cannot fetch demo test\/missing\.demo: HTTP 404/ },
    { query: '?demo=test/huge.demo', says: /demo test\/huge\.demo: larger than 4 MB/ },
    { query: '?seed=12x', says: /\?seed=.*12x/ },
    { query: '?seed=4294967296', says: /\?seed=.*4294967296/ },
    { query: '?demo=test/title.demo&seed=3', says: /\?seed= cannot be given with a demo/ },
    { query: '?ticks=ten', says: /\?ticks= holds the game after that tick: a whole number from 0 to \d+, not "ten"/ },
    { query: '?ticks=2000000000000', says: /\?ticks=.*not "2000000000000"/ },
    { query: '?speed=0', says: /\?speed= runs the game that many times as fast: 1 to 1000, not "0"/ },
    { query: '?speed=1001', says: /\?speed=.*not "1001"/ },
    { query: '?volume=101', says: /\?volume=.*101/ },
    { query: '?picked=1', says: /the picked demo is gone/ },
  ];
  for (const c of cases) {
    await t.test(c.query, async () => {
      const page = await openPage(c.query);
      await s.waitFor(page, () => kel.error !== null, null, 10000);
      assert.match(await page.evaluate(() => kel.error), c.says);
      assert.ok(await page.isVisible('#overlay'), 'the page shows the problem');
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => kel.tick), -1, 'the game did not start');
      await page.close();
    });
  }
});

test('the page is small and shows its first picture quickly', async (t) => {
  const wasm = fs.readFileSync(path.join(s.webDir(), 'kel.wasm'));
  const js = fs.readFileSync(path.join(s.webDir(), 'kel.js'));
  const page = await openPage('?seed=1');
  await s.waitFor(page, () => kel.firstPictureMs !== null, null, 10000);
  const firstMs = await page.evaluate(() => kel.firstPictureMs);
  // Figures for the notes, not limits: the machine running the tests sets the time.
  t.diagnostic(`kel.wasm ${wasm.length} bytes, ${zlib.gzipSync(wasm, { level: 9 }).length} gzipped`);
  t.diagnostic(`kel.js ${js.length} bytes, ${zlib.gzipSync(js, { level: 9 }).length} gzipped`);
  t.diagnostic(`first picture ${firstMs.toFixed(0)} ms after the page began loading`);
  await page.close();
});
