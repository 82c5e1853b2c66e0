// Replays in the browser: a game that enters the table keeps its replay in the page's
// storage, the page lists the rows with "watch" and "share", a watched replay is checked and
// played on a table of its own, and a share link plays the game for anyone who opens it
// without touching their scores. A replay that does not earn its row is not shown.
'use strict';
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { test } = require('node:test');
const s = require('./support');

const env = s.sharedBrowser();

async function openPage(context, address) {
  const page = await context.newPage({ viewport: { width: 1200, height: 700 } });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(address.startsWith('http') ? address : env.server.url + address);
  return page;
}

// A link's replay as the page packs it: the demo deflated, in base64url.
function pack(text) {
  return zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
}

const rowWords = (r) => `${r.name.replace(/ /g, '.')} ${r.level} ${r.score}`;

test('a game that enters the table can be watched again and shared, on tables of their own', async (t) => {
  const bot = s.botGame({ seed: 7, name: 'KEYS', lazy: true });
  const mine = await env.browser.newContext();
  const page = await openPage(mine, '?seed=7&speed=50&ticks=0');
  await s.waitFor(page, () => kel.paused, null, 10000);
  await s.pressAtTicks(page, s.demoKeys(bot.demo), s.byKeyboard(page));
  await page.evaluate(() => kel.hold(Infinity));
  await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 60000);
  const recording = await page.evaluate(() => kel.recording());

  // The replay is the game's keys as they entered, with its row, linked from the index.
  await s.waitFor(page, () => kel.rows && kel.rows.some((r) => r.replay), null, 10000);
  const rows = await page.evaluate(() => kel.rows);
  const n = rows.findIndex((r) => r.replay) + 1;
  const entry = s.tableRows(bot.table)[n - 1];
  assert.equal(rows[n - 1].name, 'KEYS');
  assert.deepEqual({ level: rows[n - 1].level, score: rows[n - 1].score },
                   { level: entry.level, score: entry.score });
  const files = await s.storedReplays(page);
  const replay = files[rows[n - 1].replay];
  assert.match(files['index.txt'], new RegExp(`^${rowWords(rows[n - 1])} ${rows[n - 1].replay}$`, 'm'));
  assert.equal(replay.replace(`# row ${rowWords(rows[n - 1])}\n`, ''), recording);
  assert.equal(await page.locator('#rows li').count(), 10);
  assert.equal(await page.locator('#rows button.watch').count(), 1, 'only the new row has a replay');
  const table = await s.storedTable(page);

  await t.test('watch', async () => {
    // Through the list's own button.
    await page.goto(env.server.url + '?speed=50');
    await s.waitFor(page, () => kel.rows !== null, null, 10000);
    await Promise.all([page.waitForURL(new RegExp(`watch=${n}`)), page.click('#rows button.watch')]);
    await s.waitFor(page, () => kel.check !== null, null, 30000);
    const check = await page.evaluate(() => kel.check);
    assert.equal(check.status, 0, check.said);
    t.diagnostic(`the check of a game of ${s.demoKeys(recording).pop().tick} ticks took ` +
                 `${check.ms.toFixed(0)} ms`);
    assert.match(await page.evaluate(() => kel.messages.join(' ')),
                 new RegExp(`Checked first, played headless: the replay of row ${n} matches the table`));
    await s.waitFor(page, () => kel.ended !== null && !kel.saving, null, 60000);
    assert.equal(await page.evaluate(() => kel.ended), 0, 'the watched game earned its row again');
    assert.equal(await page.evaluate(() => kel.saves), 0);
    assert.ok((await s.storedTable(page)).equals(table), 'the table is as it was');
    assert.deepEqual(await s.storedReplays(page), files, 'the replays are as they were');
  });

  await t.test('share', async () => {
    await page.goto(env.server.url + '?ticks=0');
    await s.waitFor(page, () => kel.rows !== null, null, 10000);
    const link = await page.evaluate((row) => kel.shareLink(row), n);
    assert.ok(link.startsWith(env.server.url + '#replay='), link);
    t.diagnostic(`a replay of ${Buffer.byteLength(replay)} bytes (${s.demoKeys(replay).length} keys, ` +
                 `${entry.score} points) makes a link of ${link.length} characters`);

    // Opened by somebody else, with a table of their own: held at a tick of play first.
    const kTick = s.demoKeys(recording)[40].tick;
    const theirs = await env.browser.newContext();
    const other = await openPage(theirs, link.replace('#', `?speed=50&ticks=${kTick}#`));
    await s.waitFor(other, () => kel.paused || kel.error !== null, null, 30000);
    assert.equal(await other.evaluate(() => kel.error), null);
    assert.equal(await other.evaluate(() => kel.check.status), 0);
    await s.expectCanvasEquals(other, s.headlessSnapshot(recording, kTick, s.freshDataDir()));
    await other.evaluate(() => kel.hold(Infinity));
    await s.waitFor(other, () => kel.ended !== null && !kel.saving, null, 60000);
    assert.equal(await other.evaluate(() => kel.ended), 0);
    assert.equal(await other.evaluate(() => kel.keepsScores), false);
    assert.match(await other.evaluate(() => kel.messages.join(' ')), /a table of its own/);
    assert.equal(await other.evaluate(() => kel.saves), 0);
    assert.equal(await s.storedTable(other), null, 'their storage holds no table');
    assert.deepEqual(await s.storedReplays(other), {}, 'nor any replay');
    assert.equal(await other.locator('#rows button').count(), 0, 'their list is the shipped table');
    await theirs.close();
  });
  await mine.close();
});

test('a replay that does not earn its row again is said so and not shown', async (t) => {
  const bot = s.botGame({ seed: 8, name: 'TRUE', lazy: true });
  const rows = s.tableRows(bot.table);
  const n = rows.findIndex((r) => r.name === 'TRUE') + 1;
  const line = `# row ${rowWords(rows[n - 1])}\n`;
  const honest = bot.demo.replace(/^(seed \d+\n)/m, `$1${line}`);
  // The first key of the name, another letter.
  const nameKey = s.demoKeys(bot.demo).find((k) => k.name === 'T');
  const edited = honest.replace(new RegExp(`^${nameKey.tick} T$`, 'm'), `${nameKey.tick} X`);
  assert.notEqual(edited, honest);

  // Stored as a game of this browser had left it.
  const withReplay = async (text) => {
    const context = await env.browser.newContext();
    const page = await openPage(context, '?ticks=0');
    await s.waitFor(page, () => kel.paused, null, 10000);
    const file = (name) => ({ mode: 0o100666, contents: [...Buffer.from(name)] });
    await s.putStored(page, '/save/hiscores.kel', { mode: 0o100666, contents: [...bot.table] });
    await s.putStored(page, '/save/replays/index.txt',
                      file(`kel-replays 1\n${rowWords(rows[n - 1])} TRUE-1-abcdef.demo\n`));
    await s.putStored(page, '/save/replays/TRUE-1-abcdef.demo', file(text));
    await page.close();
    return context;
  };
  const cases = [
    { what: 'the honest replay, stored', context: () => withReplay(honest), address: `?watch=${n}&speed=50`,
      says: null },
    { what: 'an edited replay, stored', context: () => withReplay(edited), address: `?watch=${n}&speed=50`,
      says: new RegExp(`the replay of row ${n} does not match the table \\(it ends with XRUE.*; the row ` +
                       `holds TRUE.*\\)\\. It is not shown as proof`) },
    { what: 'a link whose row is not the one its game earns', context: () => env.browser.newContext(),
      address: `?speed=50#replay=${pack(honest.replace(line, line.replace(/ (\d+)\n$/, ' 9$1\n')))}`,
      says: /the shared replay does not match the row it names \(it ends with TRUE.*; it names TRUE/ },
    { what: 'a link that holds no replay', context: () => env.browser.newContext(),
      address: '?speed=50#replay=bm90IGEgZGVtbw', says: /the link holds no replay this page can read/ },
    { what: 'a link to a demo that says no row', context: () => env.browser.newContext(),
      address: `?speed=50#replay=${pack(bot.demo)}`, says: /does not say which row it earned/ },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const context = await c.context();
      const page = await openPage(context, c.address);
      const table = await s.storedTable(page);
      if (c.says) {
        await s.waitFor(page, () => kel.error !== null, null, 30000);
        assert.match(await page.evaluate(() => kel.error), c.says);
        assert.ok(await page.isVisible('#overlay'), 'the page shows it');
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => kel.tick), -1, 'the game did not start');
      } else {
        await s.waitFor(page, () => kel.ended !== null, null, 60000);
        assert.equal(await page.evaluate(() => kel.ended), 0);
      }
      assert.equal(await page.evaluate(() => kel.saves), 0);
      assert.deepEqual(await s.storedTable(page), table, 'the stored table is as it was');
      await context.close();
    });
  }
});
