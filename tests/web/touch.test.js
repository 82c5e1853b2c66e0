// The page on a phone: a whole game by touch, the layout in both orientations, the
// on-screen keys held down, and the phone's own keyboard for the name.
'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

// The title's attract loop shows the table at this tick when the credits end at tick 5.
const kTableTick = 380;
const kTitleKeys = [{ tick: 5, name: 'Tab' }];

const env = s.sharedBrowser();

async function phonePage(context, query) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(env.server.url + query);
  await s.waitFor(page, () => kel.tick >= 0 || kel.error !== null, null, 10000);
  // The controls come once the first picture is up.
  await page.waitForSelector('#drop', { state: 'visible', timeout: 10000 });
  return page;
}

// The demo's keys by touch: the game's keys on their buttons, letters on the letter pad, and
// a tap on the picture for "any key".
function byTouch(page) {
  const buttons = { Left: '#left', Right: '#right', Down: '#drop', Esc: '#pause' };
  return async (name) => {
    if (name === 'Space' || name === 'Tab') await page.tap('#screen');
    else if (buttons[name]) await page.tap(buttons[name]);
    else if (name === 'q') {
      await page.tap('#quit');
      await page.tap('#quit');
    } else await page.tap(`#letters button[data-key="${name}"]`);
  };
}


test('on a phone a game is started, played to a new entry and named by touch alone', async () => {
  const bot = s.botGame({ seed: 7, name: 'TOUCH', lazy: true });
  const keys = s.demoKeys(bot.demo);
  const firstLetter = keys.findIndex((k) => k.name === 'T');
  const midGame = keys[Math.floor(firstLetter / 2)].tick;
  const context = await env.browser.newContext(s.phone('portrait'));
  const page = await phonePage(context, '?seed=7&speed=50&ticks=0');
  assert.ok(await page.isVisible('#drop'), 'the touch controls show');
  assert.ok(await page.isHidden('#letters'), 'the letter pad waits for the name');

  // Halfway through the game the picture is the headless host's for the same keys.
  await s.pressAtTicks(page, keys.filter((k) => k.tick <= midGame), byTouch(page));
  await s.holdAt(page, midGame + 1);
  const soFar = await page.evaluate(() => kel.recording());
  await s.expectCanvasEquals(page, s.headlessSnapshot(soFar, midGame + 1, s.freshDataDir()));

  const rest = keys.filter((k) => k.tick > midGame);
  const nameAt = rest.findIndex((k) => k.name === 'T');
  await s.pressAtTicks(page, rest.slice(0, nameAt), byTouch(page));
  await s.holdAt(page, rest[nameAt].tick - 1);
  assert.ok(await page.evaluate(() => kel.askingName), 'the game asks for the name');
  assert.ok(await page.isVisible('#letters'), 'the letter pad shows for the name');
  assert.ok(await page.isHidden('#drop'), 'the moves make room for it');
  await s.pressAtTicks(page, rest.slice(nameAt), byTouch(page));
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 30000);
  assert.deepEqual(await page.evaluate(() => kel.messages), [], 'nothing went wrong');

  // Every tap entered its key once, at the tick the bot pressed it (a tap on the picture
  // is Tab where the bot pressed Space: any key to the title and the table, none to play).
  const played = s.demoKeys(await page.evaluate(() => kel.recording()));
  assert.deepEqual(played, keys.map((k) => ({ tick: k.tick, name: k.name === 'Space' ? 'Tab' : k.name })));
  assert.ok((await s.storedTable(page)).equals(bot.table), 'the stored table is the one the game wrote');

  // After a reload the title's table shows the new entry.
  await page.goto(env.server.url + '?speed=50&ticks=0');
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, kTitleKeys, byTouch(page));
  await s.holdAt(page, kTableTick);
  const title = 'kel-demo 1\nseed 1\n5 Tab\n';
  await s.expectCanvasEquals(page, s.headlessSnapshot(title, kTableTick, bot.dataDir));
  await context.close();
});

// The boxes of the picture and of the controls, in CSS pixels, and what the page allows.
async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    };
    const controls = {};
    for (const id of ['left', 'right', 'drop', 'pause', 'quit']) controls[id] = box(document.getElementById(id));
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('screen').dispatchEvent(menu);
    const style = (el) => getComputedStyle(el);
    return {
      view: { w: innerWidth, h: innerHeight },
      scrolls: document.documentElement.scrollHeight > innerHeight ||
               document.documentElement.scrollWidth > innerWidth,
      screen: box(document.getElementById('screen')),
      controls,
      menuPrevented: menu.defaultPrevented,
      touchAction: [style(document.getElementById('stage')).touchAction,
                    style(document.getElementById('drop')).touchAction],
      userSelect: style(document.body).userSelect,
    };
  });
}

function overlaps(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

test('the phone layout in both orientations: a large 4:3 picture, controls in reach', async (t) => {
  const context = await env.browser.newContext(s.phone('portrait'));
  const page = await phonePage(context, '?seed=3');
  // Turned on its side and back, the same page lays itself out again.
  for (const orientation of ['portrait', 'landscape', 'portrait']) {
    await t.test(orientation, async () => {
      await page.setViewportSize(s.phone(orientation).viewport);
      await page.waitForTimeout(100);
      const l = await layoutOf(page);
      assert.ok(!l.scrolls, 'the page does not scroll');
      assert.ok(Math.abs(l.screen.w * 3 - l.screen.h * 4) <= 4, `4:3 picture: ${l.screen.w}x${l.screen.h}`);
      if (orientation === 'portrait') assert.ok(l.screen.w >= l.view.w - 1, 'the picture is as wide as the phone');
      else assert.ok(l.screen.h >= l.view.h - 1, 'the picture is as tall as the phone');
      for (const [id, c] of Object.entries(l.controls)) {
        assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.w <= l.view.w && c.y + c.h <= l.view.h, `${id} on screen`);
        assert.ok(c.w >= 48 && c.h >= 48, `${id} large enough for a thumb: ${c.w}x${c.h}`);
        assert.ok(!overlaps(c, l.screen), `${id} beside the picture, not over it`);
      }
      // The moves sit in the lower part, where thumbs rest.
      for (const id of ['left', 'right', 'drop'])
        assert.ok(l.controls[id].y + l.controls[id].h > l.view.h * 0.6, `${id} within thumb reach`);
      assert.ok(l.menuPrevented, 'no context menu on a long press');
      assert.deepEqual(l.touchAction, ['none', 'none'], 'no panning or double-tap zoom on the game');
      assert.equal(l.userSelect, 'none');
    });
  }
  await context.close();
});

test('a held button repeats like a keyboard, and stops when let go', async () => {
  const context = await env.browser.newContext(s.phone('portrait'));
  const page = await phonePage(context, '?seed=3');
  const cdp = await context.newCDPSession(page);
  const c = await page.evaluate(() => {
    const r = document.getElementById('left').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const lefts = async () => s.demoKeys(await page.evaluate(() => kel.recording()))
    .filter((k) => k.name === 'Left').length;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [c] });
  await page.waitForTimeout(1500);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const held = await lefts();
  await page.waitForTimeout(400);
  // Half a second before the first repeat, then about eleven a second: one press and at
  // least a few repeats, however slow the machine, and none once the finger is gone.
  assert.ok(held >= 3, `held for 1.5 s: ${held} Left keys`);
  assert.equal(await lefts(), held, 'no repeats after letting go');
  await context.close();
});

test("the phone's own keyboard types the name", async () => {
  const bot = s.botGame({ seed: 8, name: 'AB', lazy: true, goal: 2000 });
  const keys = s.demoKeys(bot.demo);
  const nameAt = keys.findIndex((k) => k.name === 'A');
  const context = await env.browser.newContext(s.phone('landscape'));
  const page = await phonePage(context, '?seed=8&speed=50&ticks=0');
  await s.pressAtTicks(page, keys.slice(0, nameAt), byTouch(page));
  await s.holdAt(page, keys[nameAt].tick - 1);
  await page.tap('#phone-keyboard');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  // What a phone's keyboard sends: text without key codes, then its Enter.
  await page.keyboard.insertText('a');
  await page.keyboard.insertText('b');
  await page.keyboard.press('Enter');
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => !kel.askingName, null, 10000);
  await page.tap('#screen');
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 10000);
  const played = s.demoKeys(await page.evaluate(() => kel.recording())).slice(nameAt).map((k) => k.name);
  assert.deepEqual(played, ['a', 'b', 'Enter', 'Tab']);
  const rows = s.tableRows(await s.storedTable(page));
  assert.ok(rows.some((r) => r.name === 'AB'), `the name is in the table: ${JSON.stringify(rows)}`);
  await context.close();
});
