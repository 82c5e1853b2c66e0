// What the browser tests share: a static server for the page, Chromium through
// playwright-core, the headless kel as the reference, and a reader for its snapshots.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const assert = require('node:assert/strict');
const { after, before } = require('node:test');
const { chromium } = require('playwright-core');

function required(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set; run the browser tests with make web-test`);
  return v;
}

const webDir = () => required('KEL_WEB_DIR');
const nativeDir = () => required('KEL_NATIVE_DIR');

function tempDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kel-web-${label}-`));
}

// A fresh copy of the pristine data files, as a player's first run has them.
function freshDataDir() {
  const dir = tempDir('data');
  const from = path.join(nativeDir(), 'data-dist');
  for (const f of fs.readdirSync(from)) fs.copyFileSync(path.join(from, f), path.join(dir, f));
  return dir;
}

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// With KEL_WEB_UPSTREAM set (the address of another server, such as Python's plain static
// one over an unpacked bundle), the page's files come from there as that server sends them.
function passUpstream(upstream, req, res) {
  const ask = http.get(new URL(req.url, upstream), (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  ask.on('error', () => {
    res.writeHead(502);
    res.end();
  });
}

// Serves the built page (or the folder `root`), and `extra` (url path -> text) beside it, on
// 127.0.0.1. `requests` lists the paths asked for.
async function serve(extra = {}, root = webDir()) {
  const requests = [];
  const upstream = root === webDir() ? process.env.KEL_WEB_UPSTREAM : undefined;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x').pathname;
    requests.push(url);
    if (url in extra) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(extra[url]);
      return;
    }
    if (upstream) {
      passUpstream(upstream, req, res);
      return;
    }
    const file = path.join(root, url === '/' ? 'index.html' : path.normalize(url));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
}

// The network is closed to the tests: Chromium is told not to look for updates, sync or
// anything else of its own. (Playwright itself leaves out the sandbox, which cannot start
// as root in CI containers.)
const kChromiumArgs = ['--disable-background-networking', '--disable-component-update',
                       '--disable-sync', '--no-first-run'];

async function launch() {
  return chromium.launch({ executablePath: chromiumPath(), args: kChromiumArgs });
}

// A browser with a profile on disk, as a player's is (some things, such as installing a
// page, are not offered to the throwaway profiles of launch()).
async function launchWithProfile(options = {}) {
  return chromium.launchPersistentContext(tempDir('profile'), {
    executablePath: chromiumPath(), args: kChromiumArgs, ...options,
  });
}

// A browser and a server of the page for the tests of one file, started before them and
// stopped after: `extra()` gives the server's extra files (see serve), once the tests begin.
function sharedBrowser(extra = () => ({})) {
  const it = { browser: null, server: null };
  before(async () => {
    it.server = await serve(extra());
    it.browser = await launch();
  });
  after(async () => {
    if (it.browser) await it.browser.close();
    if (it.server) await it.server.close();
  });
  return it;
}

// The keys of a demo, typed on the page's keyboard.
const kKeyboardKeys = { Left: 'ArrowLeft', Right: 'ArrowRight', Down: 'ArrowDown', Esc: 'Escape' };
function byKeyboard(page) {
  return (name) => page.keyboard.press(kKeyboardKeys[name] || name);
}

// A phone: 390x844 upright or 844x390 on its side, touch only.
function phone(orientation = 'portrait') {
  const viewport = orientation === 'portrait' ? { width: 390, height: 844 } : { width: 844, height: 390 };
  return { viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
}

// The keys of a demo file as [{tick, name}].
function demoKeys(text) {
  const keys = [];
  for (const line of text.split('\n')) {
    const m = /^(\d+) (\S+)$/.exec(line.trim());
    if (m) keys.push({ tick: Number(m[1]), name: m[2] });
  }
  return keys;
}

// Presses the keys of a demo into the page at their own ticks: the page is held after the
// tick before each, `press(name)` gives the key by whatever means the test plays with, and
// the page goes on. The game then runs as the demo ran, whatever the machine's speed.
async function pressAtTicks(page, keys, press) {
  const byTick = new Map();
  for (const k of keys) {
    if (!byTick.has(k.tick)) byTick.set(k.tick, []);
    byTick.get(k.tick).push(k.name);
  }
  for (const [tick, names] of byTick) {
    await holdAt(page, tick - 1);
    for (const name of names) await press(name);
  }
  // Still held: the caller says where the game goes on to (kel.hold).
}

// Holds the page once `tick` has ended and waits until it stands there.
// The page must not have passed that tick yet: open it held (?ticks=0) to begin with.
async function holdAt(page, tick, timeoutMs = 60000) {
  await page.evaluate((t) => kel.hold(t), tick);
  await page.waitForFunction(() => kel.paused, null, { timeout: timeoutMs, polling: 5 });
  const at = await page.evaluate(() => kel.tick);
  if (at !== tick) throw new Error(`asked to hold at tick ${tick}, but the page was at ${at}`);
}

// The stored high-score file of the page's origin as bytes, or null (read from the page).
async function storedTable(page) {
  const bytes = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/save');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(null);
        return;
      }
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/save/hiscores.kel');
      get.onsuccess = () => {
        db.close();
        resolve(get.result ? Array.from(get.result.contents) : null);
      };
      get.onerror = () => reject(get.error);
    };
  }));
  return bytes && Buffer.from(bytes);
}

// The stored files of the replays folder, {name: text}, read from the page's storage.
async function storedReplays(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/save');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result, files = {};
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(files);
        return;
      }
      const range = IDBKeyRange.bound('/save/replays/', '/save/replays/\uffff');
      const cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor(range);
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) {
          db.close();
          resolve(files);
          return;
        }
        files[c.key.slice('/save/replays/'.length)] = new TextDecoder().decode(c.value.contents);
        c.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    };
  }));
}

// Puts a record into the page's storage as a browser holding `record` would have it:
// {raw} is stored as it is, otherwise {mode, contents (bytes)} as a file. The page must be
// of the origin and must not save meanwhile (hold it at ?ticks=0).
async function putStored(page, key, record) {
  await page.evaluate(([key, record]) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/save', 21);
    open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const value = 'raw' in record ? record.raw
        : { timestamp: new Date(), mode: record.mode, contents: Uint8Array.from(record.contents) };
      const tx = db.transaction('FILE_DATA', 'readwrite');
      tx.objectStore('FILE_DATA').put(value, key);
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  }), [key, record]);
}

// A table of ten blank rows that score nothing: any score enters it.
function emptyTable() {
  const t = Buffer.alloc(264);
  t.writeUInt16LE(0x4b31, 0);
  for (let i = 0; i < 10; i++)
    for (let k = 0; k < 10; k++) t.writeUInt16LE(0x4b45, 4 + 26 * i + 2 * k);
  return t;
}

// The rows of a high-score file: [{name, level, score}], names with blanks trimmed.
function tableRows(buf) {
  const rows = [];
  for (let i = 0; i < 10; i++) {
    const at = 4 + 26 * i;
    let name = '';
    for (let k = 0; k < 10; k++) {
      const c = (buf.readUInt16LE(at + 2 * k) - 0x4b45) & 0xffff;
      name += c === 0 ? ' ' : String.fromCharCode(c);
    }
    rows.push({ name: name.trimEnd(), level: buf.readInt16LE(at + 20), score: buf.readInt32LE(at + 22) });
  }
  return rows;
}

// Runs the headless kel: `demo` text in, the snapshot of `tick` out, as {pixels, palette}.
function headlessSnapshot(demoText, tick, dataDir) {
  const dir = tempDir('run');
  const demo = path.join(dir, 'keys.demo'), png = path.join(dir, 'snap.png');
  fs.writeFileSync(demo, demoText);
  const kel = path.join(nativeDir(), 'src/platform/kel');
  const r = spawnSync(kel, ['--headless', '--play', demo, '--data-dir', dataDir,
                            '--ticks', String(tick), '--snapshot', `${tick}:${png}`],
                      { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`headless kel failed (${r.status}): ${r.stderr}`);
  return readIndexedPng(fs.readFileSync(png));
}

// A game of the score bot (tests/web/score_bot.cpp) that earns a place in the table:
// {demo, dataDir, table}, the table being the high-score file the game left behind.
// `table` (bytes) is the table the game starts with, the shipped one unless given.
function botGame({ seed, name = 'WEB', lazy = false, goal = null, table = null }) {
  const dataDir = freshDataDir();
  if (table) fs.writeFileSync(path.join(dataDir, 'hiscores.kel'), table);
  const demoPath = path.join(tempDir('bot'), 'bot.demo');
  const args = ['--data-dir', dataDir, '--seed', String(seed), '--record', demoPath, '--name', name];
  if (lazy) args.push('--lazy');
  if (goal !== null) args.push('--goal', String(goal));
  const r = spawnSync(required('KEL_SCORE_BOT'), args, { encoding: 'utf8' });
  if (r.status !== 1) throw new Error(`the bot's game should end by quitting (${r.status}): ${r.stderr}`);
  return {
    demo: fs.readFileSync(demoPath, 'utf8'),
    dataDir,
    table: fs.readFileSync(path.join(dataDir, 'hiscores.kel')),
  };
}

// The 8-bit indexed, non-interlaced PNGs the snapshots are.
function readIndexedPng(buf) {
  let pos = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error('not 8-bit indexed');
    } else if (type === 'PLTE') palette = data;
    else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (width + 1)], row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? pixels[y * width + x - 1] : 0;
      const b = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * width + x] = (row[x] + p) & 255;
    }
  }
  return { width, height, pixels, palette };
}

// The canvas read back at the centre of each of the 320x200 pixels, as R, G, B triples.
async function canvasPixelCentres(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const k = canvas.width / 320;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const out = new Array(320 * 200 * 3);
    for (let y = 0; y < 200; y++)
      for (let x = 0; x < 320; x++) {
        const at = ((Math.floor(y * k + k / 2) * canvas.width) + Math.floor(x * k + k / 2)) * 4;
        const o = (y * 320 + x) * 3;
        out[o] = data[at];
        out[o + 1] = data[at + 1];
        out[o + 2] = data[at + 2];
      }
    return out;
  });
}

// The first pixels where the canvas and the snapshot differ, as "x,y canvas≠snapshot".
function canvasMismatches(rgb, snap, limit = 5) {
  const bad = [];
  for (let i = 0; i < snap.pixels.length && bad.length < limit; i++) {
    const p = snap.pixels[i] * 3;
    const want = [snap.palette[p], snap.palette[p + 1], snap.palette[p + 2]];
    const got = rgb.slice(i * 3, i * 3 + 3);
    if (got.some((v, j) => v !== want[j]))
      bad.push(`${i % 320},${Math.floor(i / 320)} ${got}≠${want}`);
  }
  return bad;
}

async function expectCanvasEquals(page, snap) {
  const rgb = await canvasPixelCentres(page);
  assert.deepEqual(canvasMismatches(rgb, snap), [], 'canvas pixels that differ from the snapshot');
}

async function waitFor(page, predicate, arg, timeoutMs) {
  await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 20 });
}

module.exports = {
  serve, launch, launchWithProfile, chromiumPath, kChromiumArgs, sharedBrowser, byKeyboard, expectCanvasEquals, phone, botGame, headlessSnapshot, readIndexedPng, canvasPixelCentres, canvasMismatches,
  freshDataDir, tempDir, waitFor, webDir, nativeDir, demoKeys, pressAtTicks, holdAt,
  storedTable, storedReplays, putStored, emptyTable, tableRows,
};
