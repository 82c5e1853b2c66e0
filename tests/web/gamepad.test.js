// The page with a gamepad (the browser's Gamepad API, a standard pad put in place of the
// real one): the desktop host's buttons, and a whole game played and named by pad alone.
'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

const env = s.sharedBrowser();

// A page whose navigator.getGamepads() reports one standard pad that the test drives
// through window.testPad, counting how often the page looks at it.
async function padPage(query) {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  await context.addInitScript(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                  buttons, axes: [0, 0, 0, 0] };
    window.testPad = { pad, looks: 0 };
    Object.defineProperty(Navigator.prototype, 'getGamepads', {
      configurable: true,
      value: () => {
        window.testPad.looks++;
        return [pad];
      },
    });
    addEventListener('load', () => dispatchEvent(new Event('gamepadconnected')));
  });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(env.server.url + query);
  await s.waitFor(page, () => kel.paused, null, 10000);
  return { context, page };
}

// Presses and lets go of a button (a number) or pushes the left stick ({x, y}), each time
// waiting until the page has looked at the pad.
async function padPress(page, control) {
  const set = (down) => page.evaluate(([c, d]) => {
    const pad = window.testPad.pad;
    if (typeof c === 'number') pad.buttons[c].pressed = d;
    else pad.axes = d ? [c.x, c.y, 0, 0] : [0, 0, 0, 0];
    return window.testPad.looks;
  }, [control, down]);
  for (const down of [true, false]) {
    const looks = await set(down);
    await s.waitFor(page, (n) => window.testPad.looks > n + 1, looks, 5000);
  }
}

test("the pad's buttons are the desktop's, and Back quits", async () => {
  const { context, page } = await padPage('?seed=2&speed=20&ticks=0');
  const cases = [
    { control: 12, key: 'Up' }, { control: 13, key: 'Down' }, { control: 14, key: 'Left' },
    { control: 15, key: 'Right' }, { control: 0, key: 'Down' }, { control: 9, key: 'Esc' },
    { control: 1, key: 'Enter' }, { control: { x: -1, y: 0 }, key: 'Left' },
    { control: { x: 0.9, y: 0.2 }, key: 'Right' }, { control: { x: 0, y: -1 }, key: 'Up' },
    { control: { x: 0.1, y: 0.8 }, key: 'Down' }, { control: { x: 0.3, y: 0.3 }, key: null },
    // X, Y, the shoulders and triggers, the sticks' buttons and the home button do nothing.
    ...[2, 3, 4, 5, 6, 7, 10, 11, 16].map((control) => ({ control, key: null })),
  ];
  const expected = [];
  for (const c of cases) {
    await padPress(page, c.control);
    if (c.key) expected.push(c.key);
  }
  await padPress(page, 8);
  expected.push('q');
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null, null, 30000);
  const keys = s.demoKeys(await page.evaluate(() => kel.recording()));
  assert.deepEqual(keys.map((k) => k.name), expected);
  assert.ok(keys.every((k) => k.tick === 1), 'each entered at the start of the next tick');
  assert.equal(await page.evaluate(() => kel.ended), 1, 'the game quit');
  await context.close();
});

test('a pad-only player plays a game to a new entry, names it and leaves the table', async () => {
  // The pad types a name with its arrows, as the keyboard's arrows do: Left is K, Right M,
  // Down P, Up H.
  const bot = s.botGame({ seed: 8, name: 'KMPH', lazy: true, goal: 2000 });
  const { context, page } = await padPage('?seed=8&speed=50&ticks=0');
  const buttons = { Left: 14, Right: 15, Down: 0, K: 14, M: 15, P: 13, H: 12, Enter: 1, Space: 1 };
  await s.pressAtTicks(page, s.demoKeys(bot.demo), (name) => padPress(page, buttons[name]));
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 30000);
  assert.deepEqual(await page.evaluate(() => kel.messages), []);
  assert.ok((await s.storedTable(page)).equals(bot.table), 'the stored table is the one the bot left');
  await context.close();
});
