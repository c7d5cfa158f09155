'use strict';
// The note card, its menu and the multi-select overlay, in jsdom with a fake host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush, key } = require('./helpers');

async function open(file, globals, opts = {}) {
  const bus = createBus();
  const host = createHost(bus);
  const wnd = { closed: 0, focused: 0, dragged: 0, moved: null };
  host.window = {
    getCurrentWindow: () => ({
      close: () => { wnd.closed += 1; return Promise.resolve(); },
      setFocus: () => { wnd.focused += 1; return Promise.resolve(); },
      startDragging: () => { wnd.dragged += 1; return Promise.resolve(); },
      onMoved: (fn) => { wnd.moved = fn; return Promise.resolve(() => {}); },
      outerPosition: () => Promise.resolve({ x: 7, y: 9 }),
    }),
  };
  const frames = [];
  const page = openPage(file, {
    host,
    before: (w) => {
      Object.assign(w, globals);
      w.localStorage.setItem('lang', 'zh-CN');
      w.requestAnimationFrame = (fn) => frames.push(fn);
      if (opts.ratio) w.devicePixelRatio = opts.ratio;
    },
  });
  const runFrames = () => frames.splice(0).forEach((fn) => fn());
  await flush();
  return { ...page, bus, host, wnd, runFrames };
}

function mouse(page, type, target, init = {}) {
  const e = new page.win.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0 }, init));
  target.dispatchEvent(e);
  return e;
}

// Values made in the page's realm, as plain values of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));
const calls = (host, cmd) => plain(host.calls.filter((c) => c.cmd === cmd).map((c) => c.args));
const emitted = (bus, name) => plain(bus.emitted.filter((e) => e.name === name).map((e) => e.payload));

test('the card shows its title and icon size, and the native hooks change them', async () => {
  const p = await open('note-card.html', { __NOTE_CARD__: { id: 'n1', data: { title: '买菜' } }, __NOTE_ICON_PX__: 64 });
  const title = p.doc.getElementById('note-card-title');
  const logo = p.doc.getElementById('note-card-logo');
  assert.equal(title.textContent, '买菜');
  assert.equal(logo.style.width, '64px');
  assert.ok(logo.querySelector('svg'));
  p.win.__noteCardApply(null);
  assert.equal(title.textContent, '无标题笔记');
  for (const [px, want] of [[10, '48px'], ['x', '48px'], [100, '100px']]) {
    p.win.__noteCardSetIconPx(px);
    assert.equal(logo.style.width, want);
  }
  p.win.__noteCardHover(true);
  assert.ok(p.doc.getElementById('note-card').classList.contains('selected'));
  p.win.__noteCardHover(false);
  assert.ok(!p.doc.getElementById('note-card').classList.contains('selected'));
});

test('the card drags after 4 px, opens the editor on a double-click and removes itself on Delete', async () => {
  const p = await open('note-card.html', { __NOTE_CARD__: { id: 'n1', data: {} } }, { ratio: 1.5 });
  const card = p.doc.getElementById('note-card');
  mouse(p, 'mousedown', card, { screenX: 100, screenY: 100 });
  mouse(p, 'mousemove', card, { screenX: 104, screenY: 100 });
  assert.equal(p.wnd.dragged, 0);
  mouse(p, 'mousemove', card, { screenX: 105, screenY: 100 });
  assert.equal(p.wnd.dragged, 1);
  mouse(p, 'mouseup', card);
  mouse(p, 'dblclick', card);
  await flush();
  assert.deepEqual(calls(p.host, 'open_note_editor'), [], 'a drag cancels the double-click');
  mouse(p, 'dblclick', card);
  await flush();
  assert.deepEqual(p.host.calls.slice(-2).map((c) => c.cmd), ['note_current_theme', 'open_note_editor']);
  assert.deepEqual(calls(p.host, 'open_note_editor'), [{ noteId: 'n1', theme: 'dark' }]);

  mouse(p, 'contextmenu', card, { screenX: 101, screenY: 33 });
  assert.deepEqual(calls(p.host, 'open_note_menu'), [{ id: 'n1', x: 152, y: 50 }]);
  key(p.win, p.doc.body, 'Delete');
  await flush();
  assert.deepEqual(emitted(p.bus, 'note-card-closed'), [{ id: 'n1' }]);
  assert.deepEqual(calls(p.host, 'close_note_card'), [{ id: 'n1' }]);

  mouse(p, 'mousedown', card, { ctrlKey: true });
  assert.deepEqual(emitted(p.bus, 'note-select-enter'), [{ id: 'n1' }]);
});

test('the grip resizes once per frame within 24..128 and reports the size on release', async () => {
  const p = await open('note-card.html', { __NOTE_CARD__: { id: 'n1', data: {} }, __NOTE_ICON_PX__: 48 });
  const grip = p.doc.getElementById('note-card-grip');
  mouse(p, 'mousedown', grip, { screenX: 0 });
  mouse(p, 'mousemove', grip, { screenX: 30 });
  mouse(p, 'mousemove', grip, { screenX: 200 });
  p.runFrames();
  await flush();
  assert.deepEqual(calls(p.host, 'resize_note_card'), [{ id: 'n1', size: 128 }]);
  mouse(p, 'mousemove', grip, { screenX: -100 });
  mouse(p, 'mouseup', grip);
  p.runFrames();
  await flush();
  assert.deepEqual(calls(p.host, 'resize_note_card').at(-1), { id: 'n1', size: 24 });
  assert.deepEqual(emitted(p.bus, 'note-card-resized'), [{ id: 'n1', size: 24 }]);
});

test('the card reports its place after load and 250 ms after the last move', async () => {
  const p = await open('note-card.html', { __NOTE_CARD__: { id: 'n1', data: {} } });
  p.clock.tick(350);
  await flush();
  assert.deepEqual(emitted(p.bus, 'note-card-moved'), [{ id: 'n1', x: 7, y: 9 }]);
  p.wnd.moved({ payload: { x: 1, y: 2 } });
  p.clock.tick(100);
  p.wnd.moved({ payload: { x: 3, y: 4 } });
  p.clock.tick(249);
  assert.equal(emitted(p.bus, 'note-card-moved').length, 1);
  p.clock.tick(1);
  assert.deepEqual(emitted(p.bus, 'note-card-moved').at(-1), { id: 'n1', x: 3, y: 4 });
});

test('the menu removes the card and closes, and Escape closes it', async () => {
  const p = await open('note-menu.html', { __NOTE_MENU__: { id: 'n9' } });
  assert.equal(p.doc.getElementById('note-menu-remove').textContent, '从桌面移除');
  p.doc.getElementById('note-menu-remove').click();
  await flush();
  assert.deepEqual(emitted(p.bus, 'note-card-closed'), [{ id: 'n9' }]);
  assert.deepEqual(calls(p.host, 'close_note_card'), [{ id: 'n9' }]);
  assert.equal(p.wnd.closed, 1);
  key(p.win, p.doc.body, 'Escape');
  await flush();
  assert.equal(p.wnd.closed, 2);
});

function overlay() {
  return open('note-select.html', {
    __SELECT__: {
      scale: 2,
      icons: [
        { id: 'a', x: 0, y: 0, w: 200, h: 200, size: 48, title: '<b>A</b>' },
        { id: 'b', x: 400, y: 0, w: 200, h: 200, size: 0, title: 'B' },
        { id: 'c', x: 0, y: 400, w: 0, h: 0, size: 36, title: 'C' },
      ],
    },
  });
}

test('the overlay draws a copy per card in CSS pixels with escaped titles', async () => {
  const p = await overlay();
  const copies = [...p.doc.querySelectorAll('.note-select-copy')];
  assert.equal(copies.length, 3);
  assert.deepEqual([copies[1].style.left, copies[1].style.width], ['200px', '100px']);
  assert.deepEqual([copies[2].style.width, copies[2].style.height], ['86px', '86px']);
  assert.equal(copies[0].querySelector('.note-select-title').innerHTML, '&lt;b&gt;A&lt;/b&gt;');
  assert.equal(p.doc.getElementById('note-select-count').textContent, '已选 0');
  assert.ok(p.doc.getElementById('note-select-delete').disabled);
});

test('the overlay selects by box, click and Shift, moves the group and commits', async () => {
  const p = await overlay();
  const [a, b, c] = [...p.doc.querySelectorAll('.note-select-copy')];
  const body = p.doc.body;
  // A box whose edge only touches b's left edge catches a and b.
  mouse(p, 'mousedown', body, { clientX: 50, clientY: 50 });
  mouse(p, 'mousemove', body, { clientX: 200, clientY: 60 });
  mouse(p, 'mouseup', body);
  assert.deepEqual(plain(p.win.NoteSelect.icons.map((i) => i.selected)), [true, true, false]);
  mouse(p, 'mousedown', b, { shiftKey: true });
  mouse(p, 'mouseup', b);
  assert.deepEqual(plain(p.win.NoteSelect.icons.map((i) => i.selected)), [true, false, false]);
  mouse(p, 'mousedown', c, { shiftKey: true, clientX: 10, clientY: 210 });
  mouse(p, 'mousemove', body, { clientX: 15, clientY: 220 });
  mouse(p, 'mouseup', body);
  assert.equal(p.doc.getElementById('note-select-count').textContent, '已选 2');
  key(p.win, body, 'Delete');
  assert.deepEqual(plain(p.win.NoteSelect.icons.map((i) => i.deleted)), [true, false, true]);
  mouse(p, 'mousedown', b, { clientX: 0, clientY: 0 });
  mouse(p, 'mousemove', body, { clientX: 3, clientY: 1 });
  mouse(p, 'mouseup', body);
  key(p.win, body, 'Enter');
  assert.deepEqual(emitted(p.bus, 'note-select-commit'), [{ deleted: ['a', 'c'], moved: [{ id: 'b', x: 406, y: 2 }] }]);
  key(p.win, body, 'Escape');
  assert.deepEqual(emitted(p.bus, 'note-select-commit').at(-1), { deleted: [], moved: [] });
});
