// The measuring side of bench/web/run: serves the game's page and the minimal page, plays
// each in Chromium in turn (one browser at a time, in alternation, so that a busy machine
// weighs on both alike) and prints each figure beside its goal:
//   - first picture: from the start of loading to the first picture on the canvas, each
//     page loaded afresh (no cache), medians;
//   - CPU while playing and while idle on the title: the renderer processes' CPU time over
//     a window of wall time, the game's page muted (the minimal page has no sound);
//   - the .wasm gzipped, against its limit.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const support = require('../../tests/web/support');
const { chromium } = require(require.resolve('playwright-core',
                                             { paths: [path.join(__dirname, '../../tests/web')] }));

const [webDir, refDir] = process.argv.slice(2, 4);
process.env.KEL_WEB_DIR = webDir; // the test support's page
const quick = process.argv.includes('--quick');
// --only first|cpu|size: one kind of figure.
const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;
const wanted = (kind) => only === null || only === kind;
const kLoads = quick ? 5 : 11;
const kRounds = quick ? 1 : 2;
const kWindowS = 10;
const kTicksPerS = 1193180 / 65536;
const kWasmLimitBytes = 70 * 1024;

// The game's keys for the windows: the credits end at once, the title and the table then
// take turns (idle) until the game starts, and the blocks are steered (playing).
const kIdleFromTick = 300, kStartTick = 520, kPlayFromTick = 560;
function benchDemo() {
  const lines = ['kel-demo 1', 'seed 4242', '5 Space', `${kStartTick} Space`];
  const moves = ['Left', 'Left', 'Down', 'Right', 'Right', 'Right', 'Down', 'Left'];
  for (let t = kStartTick + 20, i = 0; t < kPlayFromTick + kTicksPerS * kWindowS * 2; t += 12, i++)
    lines.push(`${Math.round(t)} ${moves[i % moves.length]}`);
  return lines.join('\n') + '\n';
}

const kArgs = support.kChromiumArgs;
const executablePath = support.chromiumPath();
const kClockTicksPerS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// CPU seconds of every renderer process below `pid`, and of all its processes.
function cpuOf(pid) {
  const parent = new Map(), cpu = new Map(), renderer = new Set();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(p), Number(f[1]));
      cpu.set(Number(p), (Number(f[11]) + Number(f[12])) / kClockTicksPerS);
      if (fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer')) renderer.add(Number(p));
    } catch {
      // gone meanwhile
    }
  }
  const below = (p) => {
    for (let q = p; q; q = parent.get(q)) if (q === pid) return true;
    return false;
  };
  let all = 0, renderers = 0;
  for (const [p, s] of cpu) {
    if (!below(p)) continue;
    all += s;
    if (renderer.has(p)) renderers += s;
  }
  return { all, renderers };
}

async function withBrowser(run) {
  const server = await chromium.launchServer({ executablePath, args: kArgs });
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    return await run(browser, server.process().pid);
  } finally {
    await browser.close();
    await server.close();
  }
}

// CPU over `seconds` of wall time, as shares of one core.
async function cpuShare(pid, seconds, waitUntil) {
  const a = cpuOf(pid), t0 = process.hrtime.bigint();
  await waitUntil();
  const b = cpuOf(pid), wall = Number(process.hrtime.bigint() - t0) / 1e9;
  return { renderers: (b.renderers - a.renderers) / wall, all: (b.all - a.all) / wall, wall, seconds };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function line(what, ratio, goal, detail) {
  const ok = ratio <= goal;
  console.log(`  ${what.padEnd(34)} ${ratio.toFixed(2).padStart(5)}x  (goal <= ${goal.toFixed(2)}x) ` +
              `${ok ? 'ok' : 'MISSED'}  ${detail}`);
  return ok;
}

async function main() {
  const kelServer = await support.serve({ '/bench.demo': benchDemo() }, webDir);
  const refServer = await support.serve({}, refDir);
  const base = kelServer.url;
  const pages = {
    kel: { url: `${base}?mute=1`, first: () => window.kel && window.kel.firstPictureMs },
    ref: { url: refServer.url, first: () => window.firstPictureMs },
  };
  const results = [];

  // First picture: fresh contexts, in alternation.
  const first = { kel: [], ref: [] };
  if (wanted('first')) await withBrowser(async (browser) => {
    for (let i = 0; i < kLoads; i++) {
      for (const name of ['kel', 'ref']) {
        const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
        const page = await context.newPage();
        await page.goto(pages[name].url);
        first[name].push(await (await page.waitForFunction(pages[name].first, null, { polling: 10 })).jsonValue());
        await context.close();
      }
    }
  });
  const fk = median(first.kel), fr = median(first.ref);
  if (wanted('first'))
    results.push(line('first picture', fk / fr, 1.2,
                      `${fk.toFixed(0)} against ${fr.toFixed(0)} ms, medians of ${kLoads} fresh loads each`));

  // CPU: idle on the title, then playing, each page in turn.
  const cpu = { kel: { idle: [], play: [] }, ref: { idle: [], play: [] } };
  for (let r = 0; r < (wanted('cpu') ? kRounds : 0); r++) {
    await withBrowser(async (browser, pid) => {
      const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
      await page.goto(`${base}?mute=1&demo=bench.demo`);
      // The windows are timed here, with the page left alone: asking it anything during a
      // window would be counted as its own work.
      const untilTick = (t) => page.waitForFunction((x) => kel.tick >= x, t,
                                                    { polling: 50, timeout: 120000 });
      const window = async (from, into) => {
        await untilTick(from);
        into.push(await cpuShare(pid, kWindowS, () => sleep(kWindowS * 1000)));
        const at = await page.evaluate(() => kel.tick);
        if (at < from + kWindowS * kTicksPerS * 0.9) throw new Error(`the game ran slow: tick ${at}`);
      };
      await window(kIdleFromTick, cpu.kel.idle);
      await window(kPlayFromTick, cpu.kel.play);
    });
    await withBrowser(async (browser, pid) => {
      const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
      await page.goto(pages.ref.url);
      await page.waitForFunction(pages.ref.first);
      await page.waitForTimeout(1000);
      const wait = () => sleep(kWindowS * 1000);
      cpu.ref.idle.push(await cpuShare(pid, kWindowS, wait));
      await page.evaluate(() => { window.benchPlaying = true; });
      cpu.ref.play.push(await cpuShare(pid, kWindowS, wait));
    });
  }
  const share = (xs, key) => xs.reduce((s, x) => s + x[key] * x.wall, 0) / xs.reduce((s, x) => s + x.wall, 0);
  for (const [what, key] of wanted('cpu') ? [['CPU while playing', 'play'], ['CPU while idle on the title', 'idle']] : []) {
    const k = share(cpu.kel[key], 'renderers'), f = share(cpu.ref[key], 'renderers');
    const ka = share(cpu.kel[key], 'all'), fa = share(cpu.ref[key], 'all');
    results.push(line(what, k / f, 1.3,
                      `renderer ${(k * 100).toFixed(2)}% against ${(f * 100).toFixed(2)}% of a core; ` +
                      `whole browser ${(ka * 100).toFixed(2)}% against ${(fa * 100).toFixed(2)}% ` +
                      `(${kRounds} x ${kWindowS} s)`));
  }

  if (wanted('size')) {
    const wasm = zlib.gzipSync(fs.readFileSync(path.join(webDir, 'kel.wasm')), { level: 9 }).length;
    const ok = wasm < kWasmLimitBytes;
    console.log(`  ${'kel.wasm gzipped'.padEnd(34)} ${(wasm / 1024).toFixed(1).padStart(5)} KB ` +
                `(goal < ${kWasmLimitBytes / 1024} KB) ${ok ? 'ok' : 'MISSED'}`);
    results.push(ok);
  }
  await kelServer.close();
  await refServer.close();
  console.log(`  page: ${results.filter((x) => x).length} of ${results.length} goals met`);
}

main().catch((e) => {
  console.error(`bench/web: ${e.stack || e}`);
  process.exit(1);
});
