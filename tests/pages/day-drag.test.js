'use strict';
// Moving and sizing the day widget from its page, the frames' messages and the shared scroll bar.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');
const { rect } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const moves = (page) => plain(page.calls(['set_desktop_day_position']).map((c) => c.args));

function pointer(page, type, target, x, y, extra = {}) {
  const e = new page.win.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0, screenX: x, screenY: y, clientX: x, clientY: y }, extra));
  target.dispatchEvent(e);
}

test('the date pill drags the day and a docked month together, one move per frame with the latest pointer', async () => {
  const page = await startedPage({ results: { get_desktop_day_position: [100, 200], get_desktop_month_position: [-260, 200] } });
  const pill = page.doc.getElementById('datePill');
  pointer(page, 'pointerdown', pill, 10, 10);
  await flush(10);
  pointer(page, 'pointermove', page.win, 15, 12);
  pointer(page, 'pointermove', page.win, 30, 40);
  await advance(page, 20, 20);
  pointer(page, 'pointermove', page.win, 31, 41);
  pointer(page, 'pointerup', page.win, 31, 41);
  await advance(page, 40, 20);
  assert.deepEqual(moves(page), [{ x: 120, y: 230, monthX: -240, monthY: 230 }, { x: 121, y: 231, monthX: -239, monthY: 231 }]);
});

test('the schedule\'s header drags from its blank part, never from its buttons', async () => {
  const page = await startedPage({ results: { get_desktop_day_position: [100, 200], get_desktop_month_position: null } });
  const head = page.doc.querySelector('.day-top');
  for (const [target, want] of [[page.doc.getElementById('dayPrev'), 0], [page.doc.getElementById('dayToday'), 0], [head, 1]]) {
    const before = moves(page).length;
    pointer(page, 'pointerdown', target, 10, 10);
    await flush(10);
    pointer(page, 'pointermove', page.win, 20, 10);
    await advance(page, 40, 20);
    pointer(page, 'pointerup', page.win, 20, 10);
    await flush(5);
    assert.equal(moves(page).length - before, want, target.id || target.className);
  }
  assert.deepEqual(moves(page).at(-1), { x: 110, y: 200, monthX: null, monthY: null });
});

test('a drag waits for the month\'s position: moves and a release before it carry the month once it is known', async () => {
  let answer;
  const page = await startedPage({ results: { get_desktop_day_position: [100, 200],
    get_desktop_month_position: () => new Promise((resolve) => { answer = resolve; }) } });
  const pill = page.doc.getElementById('datePill');
  pointer(page, 'pointerdown', pill, 10, 10);
  await flush(10);
  pointer(page, 'pointermove', page.win, 20, 15);
  await advance(page, 40, 20);
  pointer(page, 'pointerup', page.win, 25, 30);
  await flush(5);
  assert.deepEqual(moves(page), [], 'nothing moves while the month is unknown');
  answer([-580, 200]);
  await flush(10);
  await advance(page, 40, 20);
  assert.deepEqual(moves(page), [{ x: 110, y: 205, monthX: -570, monthY: 205 }]);
});

test('the top bar waits for 3 px, scales by the pixel ratio, leaves the month out when it has no position, and sends the last position on release', async () => {
  const page = await startedPage({ results: { get_desktop_day_position: [0, 0], get_desktop_month_position: null } });
  page.win.devicePixelRatio = 2;
  page.host.window = { getCurrentWindow: () => ({ outerPosition: async () => ({ x: 50, y: 60 }) }) };
  const bar = page.doc.getElementById('app-topbar');
  pointer(page, 'pointerdown', page.doc.getElementById('globalRefresh'), 0, 0);
  await flush(10);
  pointer(page, 'pointermove', page.win, 40, 40);
  await advance(page, 40, 20);
  assert.deepEqual(moves(page), [], 'a button is not a handle');

  pointer(page, 'pointerdown', bar, 100, 100);
  await flush(10);
  pointer(page, 'pointermove', page.win, 102, 98);
  await advance(page, 40, 20);
  assert.deepEqual(moves(page), [], 'under 3 px nothing moves');
  pointer(page, 'pointermove', page.win, 105, 101);
  await advance(page, 20, 20);
  pointer(page, 'pointerup', page.win, 110, 101);
  await flush(5);
  assert.deepEqual(moves(page), [{ x: 60, y: 62, monthX: null, monthY: null }, { x: 70, y: 62, monthX: null, monthY: null }]);
  assert.deepEqual(page.cmds(['get_desktop_day_position']), [], 'the bridge gave the start position');
});

test('frame messages count only from the page\'s own frames and origin', async () => {
  const page = await startedPage({ results: { get_desktop_day_position: [10, 10] } });
  const { D, win } = page;
  D.switchTab('team');
  const team = D.frameOf('team').contentWindow;
  const send = (data, source, origin = win.location.origin) => D._onFrameMessage({ data, source, origin });
  send({ __widgetDrag: 'start', x: 0, y: 0 }, win);
  send({ __widgetDrag: 'start', x: 0, y: 0 }, team, 'http://evil.example');
  await flush(10);
  assert.deepEqual(page.cmds(['get_desktop_day_position']), []);
  send({ __widgetDrag: 'start', x: 0, y: 0 }, team);
  await flush(10);
  send({ __widgetDrag: 'move', x: 5, y: 6 }, team);
  await advance(page, 20, 20);
  send({ __widgetDrag: 'end', x: 5, y: 6 }, team);
  await flush(5);
  assert.deepEqual(moves(page), [{ x: 15, y: 16, monthX: null, monthY: null }]);

  send({ __widgetScroll: true, tab: 'notes', visible: true, scrollTop: 0, scrollHeight: 900, clientHeight: 300, trackTop: 0, trackHeight: 300 }, team);
  assert.equal(D._frameScroll.notes, undefined, 'a report for a tab not shown is ignored');
  send({ __widgetScroll: true, tab: 'team', visible: true, scrollTop: 300, scrollHeight: 900, clientHeight: 300, trackTop: 4, trackHeight: 300 }, team);
  await advance(page, 20, 20);
  const bar = page.doc.getElementById('widgetScrollbar');
  assert.equal(bar.hidden, false);
  assert.equal(bar.querySelector('.wsb-thumb').style.height, '56px');
  assert.equal(bar.querySelector('.wsb-thumb').style.transform, 'translateY(122px)');
  send({ __widgetScroll: true, tab: 'team', visible: false, scrollTop: 0, scrollHeight: 900, clientHeight: 300 }, team);
  await advance(page, 20, 20);
  assert.equal(bar.hidden, true);
});

test('the scroll bar follows the timeline; a press beside the thumb centres it there and a drag scrolls the area', async () => {
  const page = await startedPage();
  const { D, doc, win } = page;
  const area = doc.getElementById('timelineScroll');
  Object.defineProperty(area, 'scrollHeight', { value: 1000, configurable: true });
  Object.defineProperty(area, 'clientHeight', { value: 250, configurable: true });
  rect(area, { top: 50, height: 250, width: 300 });
  rect(doc.getElementById('widgetPanel'), { top: 0, height: 400, width: 300 });
  area.scrollTop = 0;
  D.scheduleScrollbarUpdate();
  await advance(page, 20, 20);
  const bar = doc.getElementById('widgetScrollbar');
  const thumb = bar.querySelector('.wsb-thumb');
  assert.deepEqual([bar.hidden, bar.style.top, bar.style.height, thumb.style.height], [false, '50px', '250px', '56px']);
  rect(bar, { top: 50, height: 250, width: 8 });
  pointer(page, 'pointerdown', bar, 0, 50 + 125);
  assert.equal(area.scrollTop, Math.round((97 / 194) * 750));
  pointer(page, 'pointermove', win, 0, 50 + 250);
  assert.equal(area.scrollTop, 750);
  pointer(page, 'pointerup', win, 0, 300);
  pointer(page, 'pointermove', win, 0, 60);
  assert.equal(area.scrollTop, 750, 'released');

  D.switchTab('ai');
  await advance(page, 20, 20);
  assert.equal(bar.hidden, true, 'the assistant tab has no bar');
});

test('the stored size: small ones ignored, a narrow one raised to 468 once; resizes stored after 250 ms unless a drawer is open', async () => {
  const sizes = (page) => plain(page.calls(['set_desktop_day_size']).map((c) => c.args));
  for (const [stored, want, rewritten] of [
    [{ w: 300, h: 600 }, [], '{"w":300,"h":600}'],
    [{ w: 400, h: 399 }, [], '{"w":400,"h":399}'],
    [{ w: 400, h: 700 }, [{ width: 468, height: 700 }], '{"w":468,"h":700}'],
    [{ w: 520, h: 700 }, [{ width: 520, height: 700 }], '{"w":520,"h":700}'],
  ]) {
    const page = await startedPage({ storage: { desktop_day_size: JSON.stringify(stored) } });
    assert.deepEqual(sizes(page), want, JSON.stringify(stored));
    assert.equal(page.win.localStorage.getItem('desktop_day_size'), rewritten);
  }

  const page = await startedPage();
  const resize = (w, h) => {
    Object.defineProperty(page.win, 'innerWidth', { value: w, configurable: true });
    Object.defineProperty(page.win, 'innerHeight', { value: h, configurable: true });
    page.win.dispatchEvent(new page.win.Event('resize'));
  };
  resize(480, 500);
  await advance(page, 200, 50);
  resize(490, 520);
  await advance(page, 240, 40);
  assert.equal(page.win.localStorage.getItem('desktop_day_size'), null, 'debounced');
  await advance(page, 20, 20);
  assert.equal(page.win.localStorage.getItem('desktop_day_size'), '{"w":490,"h":520}');
  resize(300, 520);
  await advance(page, 300, 50);
  assert.equal(page.win.localStorage.getItem('desktop_day_size'), '{"w":490,"h":520}', 'too small');

  await page.D.setSideDrawer(true);
  resize(850, 520);
  await advance(page, 300, 50);
  await page.D.setSideDrawer(false);
  assert.equal(page.win.localStorage.getItem('desktop_day_size'), '{"w":490,"h":520}');
  assert.deepEqual(sizes(page), [{ width: 850, height: 520 }, { width: 490, height: 520 }]);
});

test('a frame whose list can be read is measured directly, and the bar sets that list as well as telling the frame', async () => {
  const page = await startedPage();
  const { D, doc } = page;
  D.switchTab('notes');
  const frame = D.frameOf('notes');
  const fdoc = frame.contentDocument;
  const list = fdoc.createElement('div');
  list.id = 'nd-view';
  (fdoc.body || fdoc.documentElement || fdoc.appendChild(fdoc.createElement('html'))).appendChild(list);
  Object.defineProperty(list, 'scrollHeight', { value: 1000, configurable: true });
  Object.defineProperty(list, 'clientHeight', { value: 250, configurable: true });
  rect(list, { top: 10, height: 250, width: 300 });
  rect(frame, { top: 40, height: 300, width: 300 });
  rect(doc.getElementById('widgetPanel'), { top: 0, height: 400, width: 300 });
  list.scrollTop = 750;
  const posted = [];
  frame.contentWindow.postMessage = (m) => posted.push(m);
  D.scheduleScrollbarUpdate();
  await advance(page, 20, 20);
  const bar = doc.getElementById('widgetScrollbar');
  assert.deepEqual([bar.hidden, bar.style.top, bar.style.height, bar.querySelector('.wsb-thumb').style.transform], [false, '50px', '250px', 'translateY(194px)']);
  rect(bar, { top: 50, height: 250, width: 8 });
  pointer(page, 'pointerdown', bar, 0, 50 + 28);
  pointer(page, 'pointerup', page.win, 0, 50 + 28);
  assert.equal(list.scrollTop, 0);
  assert.deepEqual(posted.filter((m) => m.type === 'widget-scroll-set').map((m) => m.scrollTop), [0]);
});
