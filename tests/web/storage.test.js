// The high scores in the browser's storage: demos never touch them, only the table is ever
// taken from there, storage that refuses is shown on the page, two tabs keep both
// entries and both replays, and closing the tab right after a score keeps it.
'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

// The title's attract loop shows the table at this tick when the credits end at tick 5.
const kTableTick = 380;
const kTitleDemo = 'kel-demo 1\nseed 99\n5 Space\n';
const kFile = '/save/hiscores.kel';

// A demo that makes an entry, and a visitor's table from another game.
let demoBot, visitorBot;
const env = s.sharedBrowser(() => {
  demoBot = s.botGame({ seed: 8, name: 'DEMO', lazy: true, goal: 2000 });
  visitorBot = s.botGame({ seed: 9, name: 'MINE', lazy: true, goal: 2000 });
  return { '/test/bot.demo': demoBot.demo };
});

async function openPage(context, query) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(env.server.url + query);
  return page;
}

// A browser whose storage holds `records` ({key: record} for s.putStored) for the page.
async function contextWith(records, options = {}) {
  const context = await env.browser.newContext(options);
  const page = await openPage(context, '?ticks=0');
  await s.waitFor(page, () => kel.paused, null, 10000);
  for (const [key, record] of Object.entries(records)) await s.putStored(page, key, record);
  await page.close();
  return context;
}

// Plays a bot's game on the page with the keyboard, to its end.
async function playBot(page, bot) {
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, s.demoKeys(bot.demo), s.byKeyboard(page));
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 60000);
}

// The title's table on the page, against the headless host's with the data files of `dir`.
async function expectTitleTable(page, dir) {
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, s.demoKeys(kTitleDemo), s.byKeyboard(page));
  await s.holdAt(page, kTableTick);
  await s.expectCanvasEquals(page, s.headlessSnapshot(kTitleDemo, kTableTick, dir));
}

test("a demo plays on a table of its own and leaves the visitor's as it was", async (t) => {
  const cases = [
    { how: '?demo=', open: (context) => openPage(context, '?demo=test/bot.demo&speed=50') },
    {
      how: '?demo=data:',
      open: (context) => openPage(context,
        `?speed=50&demo=${encodeURIComponent('data:text/plain,' + encodeURIComponent(demoBot.demo))}`),
    },
    {
      how: 'the file picker',
      open: async (context) => {
        const page = await openPage(context, '?speed=50&ticks=0');
        await s.waitFor(page, () => kel.paused, null, 10000);
        await Promise.all([
          page.waitForURL(/picked=1/),
          page.setInputFiles('#demo-file', { name: 'game.demo', mimeType: 'text/plain',
                                             buffer: Buffer.from(demoBot.demo) }),
        ]);
        await s.waitFor(page, () => kel.paused, null, 10000);
        await page.evaluate(() => kel.hold(Infinity));
        return page;
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.how, async () => {
      const context = await contextWith({ [kFile]: { mode: 0o100666, contents: [...visitorBot.table] } });
      const page = await c.open(context);
      await s.waitFor(page, () => kel.ended !== null, null, 60000);
      assert.equal(await page.evaluate(() => kel.keepsScores), false);
      assert.match((await page.evaluate(() => kel.messages)).join(' '), /a table of its own/);
      // The demo's own game made its entry, on the table the page comes with...
      const own = Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/kel/hiscores.kel'))));
      assert.ok(own.equals(demoBot.table), "the demo's game ended as it did headless");
      // ...and the visitor's table is untouched.
      assert.equal(await page.evaluate(() => kel.saves), 0);
      assert.ok((await s.storedTable(page)).equals(visitorBot.table), "the visitor's table is as it was");
      assert.deepEqual(await s.storedReplays(page), {}, 'and no replay was kept of the demo');
      await context.close();
    });
  }
});

test('only the table is taken from storage; anything else there is left alone, and said so', async (t) => {
  const garbage = (n) => Array.from({ length: n }, (_, i) => (i * 7 + 26) & 255);
  const cases = [
    { what: 'a folder in its place', records: { [kFile]: { mode: 0o40777, contents: [] } },
      says: /not usable \(a folder, not a file\)/ },
    { what: 'a short file', records: { [kFile]: { mode: 0o100666, contents: garbage(12) } },
      says: /not usable \(12 bytes where the table has 264\)/ },
    { what: 'a long file', records: { [kFile]: { mode: 0o100666, contents: garbage(300) } },
      says: /not usable \(300 bytes/ },
    { what: 'not a file at all', records: { [kFile]: { raw: 'hiscores' } }, says: /not usable \(not a file\)/ },
    { what: 'art beside it', records: { '/save/plate.kel': { mode: 0o100666, contents: garbage(2402) },
                                        '/save/alpha.kel': { mode: 0o100666, contents: garbage(3602) } },
      says: null },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const context = await contextWith(c.records);
      const page = await openPage(context, '?seed=99&ticks=0&speed=25');
      await expectTitleTable(page, s.freshDataDir()); // the page's own table and art
      const messages = (await page.evaluate(() => kel.messages)).join(' ');
      if (c.says) {
        assert.match(messages, c.says);
        assert.ok(await page.isVisible('#status'), 'the page shows it');
      } else {
        assert.equal(messages, '');
      }
      await context.close();
    });
  }
});

test('storage that refuses is shown on the page, and the game plays on', async (t) => {
  const cases = [
    {
      what: 'storage blocked for the site',
      block: () => Object.defineProperty(window, 'indexedDB', {
        get() { throw new DOMException('Access to storage is not allowed.', 'SecurityError'); },
      }),
      says: /Scores cannot be kept in this browser \(SecurityError: Access to storage is not allowed\.\)/,
    },
    {
      what: 'the database refused',
      block: () => {
        const denied = () => new DOMException('The user denied permission to access the database.', 'UnknownError');
        IDBFactory.prototype.open = function () {
          const request = {};
          setTimeout(() => {
            request.error = denied();
            if (request.onerror) request.onerror();
          });
          return request;
        };
        IDBFactory.prototype.databases = () => Promise.reject(denied());
      },
      says: /Scores cannot be kept in this browser \(UnknownError: The user denied permission/,
    },
    {
      what: 'a full disk',
      block: () => {
        IDBObjectStore.prototype.put = function () {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        };
      },
      says: /The high scores could not be saved \(QuotaExceededError: The quota has been exceeded\.\)/,
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const context = await env.browser.newContext();
      await context.addInitScript(c.block);
      const page = await openPage(context, '?seed=5&speed=20');
      // Start the game and quit it: the table is saved as the program ends.
      await s.waitFor(page, () => kel.tick >= 3, null, 10000);
      await page.keyboard.press('Space');
      await s.waitFor(page, () => kel.tick >= 30, null, 10000);
      await page.keyboard.press('Space');
      await page.keyboard.press('q');
      await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 30000);
      assert.equal(await page.evaluate(() => kel.error), null, 'the game started');
      assert.equal(await page.evaluate(() => kel.ended), 1, 'and ended by Q');
      assert.match((await page.evaluate(() => kel.messages)).join(' '), c.says);
      assert.ok(await page.isVisible('#status'), 'the page shows it');
      await context.close();
    });
  }
});

// Quick games: the tabs start from a table that any score enters, and the bots stop at the
// first points.
const kEmpty = s.emptyTable();
const quickBot = (seed, name) => s.botGame({ seed, name, lazy: true, goal: 1, table: kEmpty });
const emptyStored = () => ({ [kFile]: { mode: 0o100666, contents: [...kEmpty] } });

// The stored replays are one for each of `names`' rows, each a whole demo saying its row.
async function expectReplaysOf(page, names) {
  const files = await s.storedReplays(page);
  const index = (files['index.txt'] || '').split('\n').filter((l) => /^[A-Z0-9.-]+ /.test(l));
  assert.deepEqual(index.map((l) => l.split(' ')[0]).sort(), [...names].sort(), files['index.txt']);
  for (const line of index) {
    const [name, level, score, file] = line.split(' ');
    assert.match(files[file] || '', new RegExp(`^kel-demo 1\nseed \\d+\n# row ${name} ${level} ${score}\n`),
                 `the replay ${file} is whole`);
  }
  assert.equal(Object.keys(files).length, names.length + 1, 'no replay beside them');
}

test('two tabs keep both entries', async (t) => {
  const first = quickBot(7, 'FIRST'), later = quickBot(8, 'LATER');
  const cases = [
    { what: 'the later tab makes an entry too', later, names: ['FIRST', 'LATER'] },
    { what: 'the later tab only quits', later: null, names: ['FIRST'] },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const context = await contextWith(emptyStored());
      // Both tabs read the table before either has saved.
      const a = await openPage(context, '?seed=7&speed=50&ticks=0');
      const b = await openPage(context, `?seed=${c.later ? 8 : 5}&speed=50&ticks=0`);
      await s.waitFor(a, () => kel.paused, null, 10000);
      await s.waitFor(b, () => kel.paused, null, 10000);
      await playBot(a, first);
      if (c.later) {
        await playBot(b, c.later);
      } else {
        await s.pressAtTicks(b, s.demoKeys('5 Space\n30 Space\n400 q\n'), s.byKeyboard(b));
        await b.evaluate(() => kel.hold(Infinity));
        await s.waitFor(b, () => kel.ended !== null && !kel.saving, null, 30000);
      }
      const names = s.tableRows(await s.storedTable(b)).map((r) => r.name).filter((n) => n);
      assert.deepEqual(names.sort(), c.names.sort());
      await expectReplaysOf(b, c.names);
      await context.close();
    });
  }
  await t.test('both tabs save at one moment', async () => {
    const context = await contextWith(emptyStored());
    const tabs = [];
    for (const [bot, seed] of [[first, 7], [later, 8]]) {
      const page = await openPage(context, `?seed=${seed}&speed=50&ticks=0`);
      await s.waitFor(page, () => kel.paused, null, 10000);
      // Each tab stands just before the key that ends its name entry...
      const keys = s.demoKeys(bot.demo);
      const enter = keys.findIndex((k) => k.name === 'Enter');
      await s.pressAtTicks(page, keys.slice(0, enter + 1), s.byKeyboard(page));
      tabs.push(page);
    }
    // ...and both go on together.
    await Promise.all(tabs.map((page) => page.evaluate(() => kel.hold(Infinity))));
    for (const page of tabs) await s.waitFor(page, () => kel.saves > 0 && !kel.saving, null, 30000);
    const names = s.tableRows(await s.storedTable(tabs[0])).map((r) => r.name).filter((n) => n);
    assert.deepEqual(names.sort(), ['FIRST', 'LATER']);
    await expectReplaysOf(tabs[0], ['FIRST', 'LATER']);
    await context.close();
  });
});

test('closing the tab right after a score keeps the score', async () => {
  const bot = quickBot(9, 'MINE');
  const keys = s.demoKeys(bot.demo);
  const enter = keys.findIndex((k) => k.name === 'Enter');
  const context = await contextWith(emptyStored());
  const page = await openPage(context, '?seed=9&speed=50&ticks=0');
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, keys.slice(0, enter + 1), s.byKeyboard(page));
  // The name's Enter goes in at the next tick, and the tab is closed as soon as the page
  // hands the table to the browser's storage.
  let closing = null;
  await page.exposeBinding('kelTestSaving', () => {
    closing = closing || page.close();
  });
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      const request = put.apply(this, args);
      window.kelTestSaving();
      return request;
    };
    kel.hold(Infinity);
  });
  await page.waitForEvent('close', { timeout: 30000 });
  await closing;
  const again = await openPage(context, '?ticks=0');
  await s.waitFor(again, () => kel.paused, null, 10000);
  const rows = s.tableRows(await s.storedTable(again));
  assert.ok(rows.some((r) => r.name === 'MINE'), `the entry was kept: ${JSON.stringify(rows)}`);
  await context.close();
});
