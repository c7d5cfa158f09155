'use strict';
// Dragging in the quadrant and countdown views: a to-do into another quadrant,
// a countdown card onto the desktop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, flush } = require('./day-fixture');

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };

function pointer(win, type, target, x, y) {
  target.dispatchEvent(new win.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y }));
}

test('a to-do dragged into another quadrant is saved with that quadrant\'s flags; a short move or the same quadrant saves nothing', async () => {
  const todo = { id: 7, title: '写周报', start_time: `${today()}T10:00:00`, status: 'pending', importance: 1, urgency: 1 };
  const page = await startedPage({ routes: {
    [`GET /api/todos/date/${today()}`]: () => [200, { items: [todo] }],
    'PUT /api/quadrant/7': () => [200, { ok: true }],
  } });
  const { D, doc, win } = page;
  D.setViewMode('quad');
  await flush(20);
  const row = doc.querySelector('.quad.q1 .quad-item');
  assert.ok(row, 'the to-do sits in the first quadrant');
  // Where the pointer is decides the quadrant: this page's boxes have no layout here.
  let under = doc.querySelector('.quad.q1');
  doc.elementFromPoint = () => under;
  const puts = () => page.svc.requests.filter((r) => r.method === 'PUT' && r.path === '/api/quadrant/7');

  pointer(win, 'pointerdown', row, 10, 10);
  pointer(win, 'pointermove', win, 12, 11);
  pointer(win, 'pointerup', win, 12, 11);
  await flush(10);
  assert.equal(doc.querySelector('.quad-ghost'), null, 'under 4 px no drag starts');

  pointer(win, 'pointerdown', row, 10, 10);
  pointer(win, 'pointermove', win, 40, 40);
  assert.ok(doc.querySelector('.quad-ghost'));
  pointer(win, 'pointerup', win, 40, 40);
  await flush(10);
  assert.deepEqual(puts(), [], 'dropped on its own quadrant');

  const fresh = doc.querySelector('.quad.q1 .quad-item');
  pointer(win, 'pointerdown', fresh, 10, 10);
  under = doc.querySelector('.quad.q4 .quad-body');
  pointer(win, 'pointermove', win, 200, 300);
  assert.ok(doc.querySelector('.quad.q4').classList.contains('drop-target'));
  pointer(win, 'pointerup', win, 200, 300);
  await flush(20);
  assert.deepEqual(JSON.parse(JSON.stringify(puts().map((r) => r.body))), [{ importance: 0, urgency: 0 }]);
  assert.equal(doc.querySelector('.quad-ghost'), null);
  assert.equal(doc.querySelectorAll('.drop-target').length, 0);
  assert.equal(page.toasts.at(-1)[0], 'success');
});

test('a countdown card dragged past 4 px starts the desktop drag once with its payload; the click after it opens nothing', async () => {
  const anniv = { id: 3, title: '生日', target_date: '2027-03-01', next_occurrence: '2027-03-01', days_left: 75, recurrence: 'yearly', template: 'classic' };
  const page = await startedPage({ routes: { 'GET /api/anniversaries': () => [200, { items: [anniv] }] } });
  const { D, doc, win } = page;
  D.setViewMode('anniv');
  await flush(20);
  const card = doc.querySelector('.da-item');
  assert.ok(card);
  card.getBoundingClientRect = () => ({ left: 100, top: 50, right: 300, bottom: 130, width: 200, height: 80 });
  pointer(win, 'pointerdown', card, 110, 60);
  pointer(win, 'pointermove', win, 113, 62);
  assert.deepEqual(page.cmds(['start_anniv_drag_to_desktop']), []);
  pointer(win, 'pointermove', win, 130, 80);
  pointer(win, 'pointermove', win, 160, 90);
  pointer(win, 'pointerup', win, 160, 90);
  card.click();
  await flush(10);
  const calls = page.calls(['start_anniv_drag_to_desktop']);
  assert.equal(calls.length, 1);
  const a = calls[0].args;
  assert.deepEqual([a.id, a.offsetX, a.offsetY, a.cursorClientX, a.cursorClientY], ['3', 10, 10, 130, 80]);
  assert.equal(JSON.parse(a.data).title, '生日');
  assert.deepEqual(page.cmds(['open_anniversary_window']), [], 'the release click was swallowed');
});
