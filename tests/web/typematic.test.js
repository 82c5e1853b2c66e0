// The on-screen keys' repeat, against a clock the test moves: the PC keyboard's half
// second before the first repeat, then 10.9 a second, whoever asks and how often.
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { KelTypematic } = require(path.join(__dirname, '../../src/platform/web/page_input.js'));

const kDelayMs = 500, kPeriodMs = 1000 / 10.9;

test('a held key repeats after the delay at the typematic rate, however often it is asked', () => {
  const cases = [
    { heldMs: 499, want: 0 },
    { heldMs: 500, want: 1 },
    { heldMs: 591, want: 1 },
    { heldMs: 592, want: 2 },
    { heldMs: 1500, want: 1 + Math.floor((1000) / kPeriodMs) },
    { heldMs: 10500, want: 1 + Math.floor(10000 / kPeriodMs) }, // 110: no drift over time
  ];
  for (const c of cases)
    for (const stepMs of [1, 55, 250]) {
      // A coarse asker sees the same count once it has asked at the end.
      const t = new KelTypematic(kDelayMs, kPeriodMs);
      t.press('Left', 0);
      let n = 0;
      for (let now = 0; now < c.heldMs; now += stepMs) n += t.due(now).length;
      n += t.due(c.heldMs).length;
      assert.equal(n, c.want, `held ${c.heldMs} ms, asked every ${stepMs} ms`);
    }
});

test('only the last key pressed repeats, and letting go of another one changes nothing', () => {
  const t = new KelTypematic(kDelayMs, kPeriodMs);
  t.press('Left', 0);
  t.press('Down', 300); // a second finger
  assert.deepEqual(t.due(700), [], 'Down waits its own delay');
  t.release('Left');
  assert.deepEqual(t.due(800), ['Down']);
  t.release('Down');
  assert.deepEqual(t.due(5000), [], 'nothing repeats once let go');
});
