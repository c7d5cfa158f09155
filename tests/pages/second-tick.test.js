'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow } = require('./helpers');

// The wall clock follows the fake timers, from `start` ms past a whole second,
// plus `late` ms that the test may add to stand for a timer that fired late.
function tickWindow(start) {
  const box = { late: 0 };
  const w = makeWindow({
    kit: false,
    before(win) {
      const RealDate = win.Date;
      const base = 1_767_225_600_000 + start;
      class FakeDate extends RealDate {
        constructor(...a) { if (a.length) super(...a); else super(FakeDate.now()); }
        static now() { return base + w.clock.now + box.late; }
      }
      win.Date = FakeDate;
    },
    scripts: ['js/second-tick.js'],
  });
  return Object.assign(w, { box, wallMs: () => w.win.Date.now() % 1000 });
}

test('every job of a page runs on one timer at each whole second, from the next one on', () => {
  const w = tickWindow(250);
  const runs = [];
  w.win.SecondTick.every(() => runs.push(['clock', w.wallMs()]));
  w.win.SecondTick.every(() => runs.push(['chime', w.wallMs()]));
  assert.equal(w.clock.pending(), 1, 'one timer for both jobs');
  w.clock.tick(749);
  assert.deepEqual(runs, []);
  w.clock.tick(1);
  assert.deepEqual(runs, [['clock', 0], ['chime', 0]]);
  w.clock.tick(3000);
  assert.equal(runs.length, 8);
  assert.ok(runs.every(([, ms]) => ms === 0), JSON.stringify(runs));
  assert.equal(w.clock.pending(), 1);
});

test('a late tick does not push the next one late: each aims at the next whole second', () => {
  const w = tickWindow(0);
  const at = [];
  w.win.SecondTick.every(() => at.push(w.wallMs()));
  w.box.late = 40; // the wall clock runs 40 ms ahead of the timer from here on
  w.clock.tick(1000);
  assert.deepEqual(at, [40]);
  w.clock.tick(960);
  assert.deepEqual(at, [40, 0]);
});

test('stopping jobs: the others go on, and with none left no timer stays', () => {
  const w = tickWindow(500);
  const runs = [];
  const a = w.win.SecondTick.every(() => runs.push('a'));
  const b = w.win.SecondTick.every(() => { runs.push('b'); throw new Error('broken job'); });
  const errors = [];
  w.win.console.error = (...args) => errors.push(args[0]);
  w.clock.tick(500);
  assert.deepEqual(runs, ['a', 'b']);
  assert.deepEqual(errors, ['[second-tick] job failed']);
  w.win.SecondTick.stop(a);
  w.clock.tick(1000);
  assert.deepEqual(runs, ['a', 'b', 'b']);
  w.win.SecondTick.stop(b);
  assert.equal(w.clock.pending(), 0);
  w.win.SecondTick.stop(b); // twice is harmless
  w.clock.tick(5000);
  assert.deepEqual(runs, ['a', 'b', 'b']);
});
