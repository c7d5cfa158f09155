'use strict';
// The anniversary card page: scaling, reports, the drag, the handles, the menu
// and the opener protocol.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));

async function open(data = { title: 'A', template: 'pass', target_date: '2030-01-01' }) {
  const bus = createBus();
  const host = createHost(bus);
  const wnd = { dragged: 0, moved: null };
  host.window = {
    getCurrentWindow: () => ({
      startDragging: () => { wnd.dragged += 1; return Promise.resolve(); },
      onMoved: (fn) => { wnd.moved = fn; return Promise.resolve(() => {}); },
      onResized: () => Promise.resolve(() => {}),
      outerPosition: () => Promise.resolve({ x: 700, y: 40 }),
    }),
  };
  const page = openPage('anniv-card.html', {
    host,
    storage: { lang: 'zh-CN' },
    before: (w) => { w.__ANNIV_CARD__ = { id: 'a1', data }; w.ResizeObserver = undefined; },
  });
  await flush();
  return { ...page, bus, host, wnd };
}
const mouse = (p, type, target, init = {}) => target.dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init }));

test('reports wait 250 ms, the first position comes 350 ms after load', async () => {
  const p = await open();
  assert.ok(p.doc.querySelector('#anniv-stage .ac-pass'));
  p.clock.tick(599);
  await flush();
  assert.deepEqual(plain(p.bus.emitted.filter((e) => e.name === 'anniv-card-moved').map((e) => e.payload)), []);
  p.clock.tick(1);
  await flush();
  p.clock.tick(250);
  await flush();
  p.wnd.moved({ payload: { x: 1, y: 2 } });
  p.clock.tick(100);
  p.wnd.moved({ payload: { x: 3, y: 4 } });
  p.clock.tick(250);
  await flush();
  assert.deepEqual(plain(p.bus.emitted.filter((e) => e.name === 'anniv-card-moved').map((e) => e.payload)),
    [{ id: 'a1', x: 700, y: 40 }, { id: 'a1', x: 3, y: 4 }]);
});

test('a drag starts after 3 px; double click opens the anniversary window; remove emits then closes', async () => {
  const p = await open();
  const stage = p.doc.getElementById('anniv-stage');
  mouse(p, 'mousedown', stage, { screenX: 10, screenY: 10 });
  mouse(p, 'mousemove', stage, { screenX: 13, screenY: 10 });
  assert.equal(p.wnd.dragged, 0);
  mouse(p, 'mousemove', stage, { screenX: 14, screenY: 10 });
  assert.equal(p.wnd.dragged, 1);
  mouse(p, 'dblclick', stage);
  await flush();
  const pending = JSON.parse(p.win.localStorage.getItem('anniv_pending_action'));
  assert.deepEqual([pending.action, pending.id], ['preview', 'a1']);
  assert.ok(p.host.calls.some((c) => c.cmd === 'open_anniversary_window'));
  assert.deepEqual(plain(p.bus.emitted.filter((e) => e.name === 'anniv-pending-action').map((e) => e.payload)), [{ action: 'preview', id: 'a1' }]);
  p.doc.getElementById('anniv-close').click();
  await flush();
  assert.deepEqual(plain(p.bus.emitted.filter((e) => e.name === 'anniv-card-closed').map((e) => e.payload)), [{ id: 'a1' }]);
  assert.deepEqual(plain(p.host.calls.filter((c) => c.cmd === 'close_anniv_card').map((c) => c.args)), [{ id: 'a1' }]);
});

test('handle gestures keep the aspect, the minimum and the west edge; the menu stays inside', async () => {
  const p = await open();
  const C = p.win.AnnivCard;
  const g = { dir: 'w', sw: 312, sh: 100, ratio: 1.5, aspect: 3, x: 1000, y: 50 };
  // Shrinking past 140 keeps 140 and moves x so the right edge stays.
  assert.deepEqual(plain(C.resizeStep(g, 400, 0)), { id: 'a1', w: 140, h: 90, x: 1000 + Math.round((312 - 140) * 1.5), y: 50 });
  assert.deepEqual(plain(C.resizeStep({ ...g, dir: 'e' }, 88, 0)), { id: 'a1', w: 400, h: 400 / 3 });
  assert.deepEqual(plain(C.resizeStep({ ...g, dir: 'se', aspect: 0 }, 10, 20)), { id: 'a1', w: 322, h: 120 });
  assert.deepEqual(plain(C.resizeStep({ ...g, dir: 'nw' }, -30, -5)), { id: 'a1', w: 342, h: 114, x: 1000 + Math.round(-30 * 1.5), y: 50 + Math.round(-14 * 1.5) });
  assert.equal(C.scaleFor(300, 100, 288, 84), 1.042);
  assert.deepEqual(plain(C.menuPosition(300, 90, 100, 30, 312, 100)), { left: 208, top: 66 });
  assert.deepEqual(plain(C.menuPosition(5, 5, 400, 300, 312, 100)), { left: 0, top: 0 });
});
