'use strict';
// The note editor's image viewer, dropped files, lazy images and the readability menu in jsdom.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, plain, NOTE } = require('./note-editor-fixture');

test('viewer: zoom bounds, the photo name, arrows and Escape', async () => {
  const body = '<p>a<img src="https://x/1.png"></p><p><img src="https://x/2.png"></p>';
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: body }) } });
  const V = p.win.NoteViewer;
  for (const [z, want] of [[0.1, 0.5], [0.5, 0.5], [3, 3], [9, 8]]) assert.equal(V.clampZoom(z), want);
  assert.equal(V.photoName(new Date(2026, 0, 5, 7, 8, 9)), 'quon-photo-20260105-070809.jpg');
  for (const [v, want] of [['strong', 'strong'], ['light', 'light'], ['', 'standard'], ['x', 'standard']]) assert.equal(V.readability(v), want);
  for (const [rect, hidden, want] of [[{ top: 100, bottom: 200 }, false, 'load'], [{ top: 1500, bottom: 1600 }, false, 'load'],
    [{ top: 1601, bottom: 1700 }, false, 'far'], [{ top: -900, bottom: -721 }, false, 'far'], [{ top: 0, bottom: 10 }, true, 'drop']]) {
    assert.equal(V.lazyAction(rect, 880, hidden), want, JSON.stringify(rect));
  }
  const imgs = p.doc.querySelectorAll('#ne-content img');
  imgs[0].dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }));
  await flush(10);
  assert.ok(p.doc.getElementById('ne-viewer'));
  assert.equal(p.doc.querySelector('.ne-viewer-count').textContent, '1 / 2');
  p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'ArrowRight' }));
  await flush(10);
  assert.equal(p.doc.querySelector('.ne-viewer-img').getAttribute('src'), 'https://x/2.png');
  assert.equal(p.doc.querySelector('.ne-viewer-count').textContent, '2 / 2');
  p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(p.doc.getElementById('ne-viewer'), null);
});

test('readability menu only in the transparent window; the choice is stored and mirrored', async () => {
  const p = await open();
  const top = p.doc.getElementById('ne-top');
  p.doc.body.removeAttribute('data-transparent-window');
  top.dispatchEvent(new p.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
  assert.equal(p.doc.getElementById('ne-readability-menu'), null);
  p.doc.body.setAttribute('data-transparent-window', '');
  p.doc.getElementById('ne-content').dispatchEvent(new p.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  assert.equal(p.doc.getElementById('ne-readability-menu'), null, 'not over the document');
  top.dispatchEvent(new p.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
  assert.deepEqual([...p.doc.querySelectorAll('#ne-readability-menu button')].map((b) => b.textContent), ['清淡', '标准', '浓郁']);
  p.doc.querySelector('#ne-readability-menu [data-value="strong"]').click();
  assert.equal(p.win.localStorage.getItem('note_editor_readability_v1'), 'strong');
  assert.equal(p.doc.documentElement.getAttribute('data-note-readability'), 'strong');
  assert.equal(p.doc.body.getAttribute('data-note-readability'), 'strong');
});

test('dropped files: images to the images, others to the files; nothing on a read-only note', async () => {
  const p = await open();
  const got = [];
  p.app.attachments.addImages = async (f) => got.push(['images', f.map((x) => x.name)]);
  p.app.attachments.addFiles = async (f) => got.push(['files', f.map((x) => x.name)]);
  const drop = () => {
    const e = new p.win.Event('drop', { bubbles: true, cancelable: true });
    e.dataTransfer = { files: [new p.win.File(['x'], 'a.png', { type: 'image/png' }), new p.win.File(['y'], 'b.pdf', { type: 'application/pdf' })], types: ['Files'] };
    p.doc.getElementById('ne-content').dispatchEvent(e);
    return e;
  };
  assert.equal(drop().defaultPrevented, true);
  await flush(10);
  assert.deepEqual(plain(got), [['images', ['a.png']], ['files', ['b.pdf']]]);
  p.app.readonly = true;
  drop();
  await flush(10);
  assert.equal(got.length, 2);
});
