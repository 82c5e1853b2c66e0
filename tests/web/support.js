// What the browser tests share: a static server for the page, Chromium through
// playwright-core, the headless kel as the reference, and a reader for its snapshots.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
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

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the built page, and `extra` (url path -> text) beside it, on 127.0.0.1.
async function serve(extra = {}) {
  const root = webDir();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x').pathname;
    if (url in extra) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(extra[url]);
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
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
}

async function launch() {
  // Chromium's sandbox cannot start as root (CI containers); everyone else keeps it.
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({ executablePath: chromiumPath(), args: root ? ['--no-sandbox'] : [] });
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

async function waitFor(page, predicate, arg, timeoutMs) {
  await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 20 });
}

module.exports = {
  serve, launch, headlessSnapshot, readIndexedPng, canvasPixelCentres, canvasMismatches,
  freshDataDir, tempDir, waitFor, webDir,
};
