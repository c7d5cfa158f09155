'use strict';
// The note editor's attachment cards chosen together: the long press, deleting
// them at once, the clipboard between notes open in the window, and the long
// image's download code.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, NOTE } = require('./note-editor-fixture');

const card = (kind, id, name) => `<figure class="ne-att-card" data-kind="${kind}" data-att-id="${id}"><figcaption class="ne-att-name">${name}</figcaption></figure>`;
const BODY = `<p>a</p>${card('file', 'f1', 'f.pdf')}${card('file', 'f2', 'g.md')}${card('image', 'i1', 'p.jpg')}`;
const N2 = { id: 'n2', title: '计划', content_html: '<p>b</p>', attachments: [], created_at: '2026-05-02T08:00:00Z', updated_at: '2026-05-02T08:00:00Z' };

const opened = async (routes = {}) => {
  const p = await open({ routes: Object.assign({ 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: BODY }), 'GET /api/notes/n2': N2,
    'PUT /api/notes/n2': (init) => Object.assign({}, N2, JSON.parse(init.body)), 'DELETE /api/notes/n1/attachments/f1': {},
    'DELETE /api/notes/n1/attachments/f2': {}, 'GET /api/notes/attachments/f1/bytes': 'PDF', 'POST /api/notes/n2/attachments': { id: 'a9', size_bytes: 3 },
    'POST /api/notes/n1/attachments': { id: 'a8', size_bytes: 3 } }, routes) });
  const toasts = [];
  p.app.toast = (m) => toasts.push(['ok', m]);
  p.app.toastError = (m) => toasts.push(['error', m]);
  const $ = (sel) => p.doc.querySelector(sel);
  const ids = (sel) => [...p.doc.querySelectorAll(`${sel} figure.ne-att-card`)].map((c) => c.getAttribute('data-att-id'));
  const pointer = (type, el, x = 10, y = 10) => el.dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y }));
  const key = (el, k, mods = {}) => {
    const e = new p.win.KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, mods));
    el.dispatchEvent(e);
    return e;
  };
  const paste = (text) => {
    const e = new p.win.Event('paste', { bubbles: true, cancelable: true });
    if (text !== undefined) e.clipboardData = { getData: () => text, files: [] };
    p.doc.body.dispatchEvent(e);
    return e;
  };
  const switchTo = async (noteId) => {
    p.win.__NOTE_EDITOR_CTX__ = { noteId, isNew: false };
    await p.win.__loadNote();
    await flush(10);
  };
  const requests = (k) => p.seen.filter((s) => s.k === k);
  return Object.assign(p, { toasts, $, ids, pointer, key, paste, switchTo, requests });
};

test('a long press starts choosing cards; clicks then toggle them instead of opening; the chosen ones go together', async () => {
  const p = await opened();
  const [f1, f2] = p.doc.querySelectorAll('#ne-files figure');
  const img = p.$('#ne-images figure');
  const picture = img.querySelector('img');
  // Outside the mode a click on a picture opens the viewer.
  picture.click();
  assert.ok(p.doc.getElementById('ne-viewer'));
  p.key(p.doc.body, 'Escape');
  assert.equal(p.doc.getElementById('ne-viewer'), null);
  // A short press is an ordinary click; a press that moves is no long press.
  p.pointer('pointerdown', f1);
  p.clock.tick(300);
  p.pointer('pointerup', f1);
  p.clock.tick(300);
  p.pointer('pointerdown', f1);
  p.pointer('pointermove', f1, 30, 10);
  p.clock.tick(600);
  assert.equal(p.app.cardSelect.selecting, false);

  p.pointer('pointerdown', picture);
  p.clock.tick(500);
  assert.equal(p.app.cardSelect.selecting, true);
  p.pointer('pointerup', picture);
  picture.click();
  assert.equal(p.doc.getElementById('ne-viewer'), null, 'the click ending the long press opens nothing');
  f2.click();
  assert.deepEqual([...p.app.cardSelect.chosen.map((c) => c.getAttribute('data-att-id'))], ['i1', 'f2']);
  assert.equal(p.$('#ne-att-bar-count').textContent, '已选 2 项');
  assert.equal(p.doc.querySelectorAll('.ne-att-check').length, 3);
  f2.click();
  f1.click();
  assert.equal(p.doc.getElementById('ne-viewer'), null);
  p.$('#ne-att-bar-delete').click();
  await flush(20);
  assert.equal(p.requests('DELETE /api/notes/n1/attachments/i1').length + p.requests('DELETE /api/notes/n1/attachments/f1').length, 2);
  assert.deepEqual(p.ids('#ne-files'), ['f2']);
  assert.deepEqual(p.ids('#ne-images'), []);
  assert.equal(p.app.cardSelect.selecting, false);
  assert.equal(p.doc.querySelectorAll('.ne-att-check, .ne-att-selected').length, 0);
  assert.deepEqual(p.toasts.at(-1), ['ok', '已删除 2 个附件']);
  // The chrome of the mode never reaches the saved body.
  p.pointer('pointerdown', f2);
  p.clock.tick(500);
  const saved = p.win.NoteEditorModel.saveHtml(p.$('#ne-content'), [p.$('#ne-images'), p.$('#ne-files'), p.$('#ne-audio')]);
  assert.ok(!/ne-att-check|ne-att-selected|tabindex/.test(saved), saved);
  p.key(p.doc.body, 'Escape');
  assert.equal(p.app.cardSelect.selecting, false);
});

test('cut a card, paste it into another open note: uploaded there, then deleted from its own note', async () => {
  const p = await opened();
  const f1 = p.$('#ne-files figure');
  f1.focus();
  assert.equal(p.key(f1, 'x', { ctrlKey: true }).defaultPrevented, true);
  await flush(10);
  assert.deepEqual(p.ids('#ne-files'), ['f2'], 'detached at once');
  await p.switchTo('n2');
  const savedN1 = p.requests('PUT /api/notes/n1').at(-1).body.content_html;
  assert.ok(!savedN1.includes('f1') && savedN1.includes('f2'), savedN1);
  assert.equal(p.paste().defaultPrevented, true);
  await flush(40);
  assert.equal(p.requests('GET /api/notes/attachments/f1/bytes').length, 1);
  const upload = p.requests('POST /api/notes/n2/attachments');
  assert.equal(upload.length, 1);
  assert.equal(upload[0].body.get('kind'), 'file');
  assert.equal(upload[0].body.get('file').name, 'f.pdf');
  assert.equal(p.requests('DELETE /api/notes/n1/attachments/f1').length, 1);
  assert.deepEqual(p.ids('#ne-files'), ['a9']);
  assert.deepEqual(p.toasts.at(-1), ['ok', '已粘贴 1 个附件']);
  // A cut is pasted once.
  p.paste();
  await flush(20);
  assert.equal(p.requests('POST /api/notes/n2/attachments').length, 1);
});

test('a copy stays on its note and pastes as often as asked; text copied later pastes as text', async () => {
  const p = await opened();
  // The card names reach the system clipboard (jsdom has none).
  const marks = [];
  p.doc.execCommand = (cmd) => { marks.push([cmd, p.doc.activeElement.value]); return true; };
  const f1 = p.$('#ne-files figure');
  f1.focus();
  p.key(f1, 'c', { ctrlKey: true });
  await flush(10);
  assert.deepEqual(p.ids('#ne-files'), ['f1', 'f2']);
  p.paste('f.pdf');
  await flush(40);
  p.paste();
  await flush(40);
  assert.equal(p.requests('POST /api/notes/n1/attachments').length, 2);
  assert.equal(p.requests('DELETE /api/notes/n1/attachments/f1').length, 0);
  assert.deepEqual(marks, [['copy', 'f.pdf']]);
  assert.equal(p.doc.activeElement, f1, 'the focus goes back to the card');
  assert.equal(p.paste('some other text').defaultPrevented, false);
  // A text copy inside the page ends the card copy.
  p.doc.body.dispatchEvent(new p.win.Event('copy', { bubbles: true }));
  assert.equal(p.app.clipboard.clip, null);
  assert.equal(p.paste().defaultPrevented, false);
  // Keys in a text field are the field's own.
  const title = p.$('#ne-title');
  title.focus();
  assert.equal(p.key(title, 'c', { ctrlKey: true }).defaultPrevented, false);
});

test('a cut never pasted goes back: on closing, when replaced by another cut, or when the paste fails', async () => {
  // Closing the window puts it back in place and saves.
  const a = await opened();
  const f1 = a.$('#ne-files figure');
  f1.focus();
  a.key(f1, 'x', { ctrlKey: true });
  await flush(10);
  a.$('#ne-close-btn').click();
  await flush(30);
  assert.deepEqual(a.ids('#ne-files'), ['f1', 'f2']);
  assert.ok(a.requests('PUT /api/notes/n1').at(-1).body.content_html.includes('data-att-id="f1"'));
  assert.equal(a.calls('close_note_editor').length, 1);

  // Replaced while another note is shown: its saved body gets the card back.
  const b = await opened();
  const g1 = b.$('#ne-files figure');
  g1.focus();
  b.key(g1, 'x', { ctrlKey: true });
  await flush(10);
  await b.switchTo('n2');
  b.app.attachments.addBlob('file', new b.win.Blob(['x']), 'h.txt');
  await flush(40);
  const h = b.$('#ne-files figure');
  h.focus();
  b.key(h, 'c', { ctrlKey: true });
  await flush(30);
  const back = b.requests('PUT /api/notes/n1').at(-1).body.content_html;
  assert.ok(back.endsWith(`${'<figure class="ne-att-card" data-kind="file" data-att-id="f1" contenteditable="false"><figcaption class="ne-att-name">f.pdf</figcaption></figure>'}<p><br></p>`), back);

  // A paste whose upload fails leaves no copy and puts the original back.
  const c = await opened({ 'POST /api/notes/n2/attachments': { status: 413, body: { detail: 'too big' } } });
  const k1 = c.$('#ne-files figure');
  k1.focus();
  c.key(k1, 'x', { ctrlKey: true });
  await flush(10);
  await c.switchTo('n2');
  c.paste();
  await flush(60);
  assert.deepEqual(c.ids('#ne-files'), []);
  assert.equal(c.requests('DELETE /api/notes/n1/attachments/f1').length, 0);
  assert.ok(c.requests('PUT /api/notes/n1').at(-1).body.content_html.includes('data-att-id="f1"'));
  assert.deepEqual(c.toasts.at(-1), ['error', '附件粘贴失败,剪切的附件已放回原处']);
});

test('the long image carries the download code: in the preview and on the canvas', async () => {
  const p = await opened();
  const L = p.win.NoteLongImage;
  const m = L.qrModules();
  assert.ok(m && m.length >= 21, 'a code was made');
  // The three finder squares: a dark 7-module ring at three corners.
  for (const [r, c] of [[0, 0], [0, m.length - 7], [m.length - 7, 0]]) {
    assert.deepEqual([0, 1, 2, 3, 4, 5, 6].map((i) => m[r][c + i] && m[r + 6][c + i] && m[r + i][c] && m[r + i][c + 6]), Array(7).fill(true));
  }
  const svg = L.qrSvg();
  assert.equal(svg.getAttribute('class'), 'ne-long-qr');
  assert.equal(svg.querySelector('path').getAttribute('d').split('M').length - 1, m.flat().filter(Boolean).length);

  const drawn = { text: [], rects: [] };
  const ctx = {
    scale() {}, fillRect(x, y, w, h) { drawn.rects.push([x, y, w, h]); }, fillText(s) { drawn.text.push(s); }, drawImage() {},
    measureText: (s) => ({ width: s.length * 8 }), set font(v) {}, set fillStyle(v) {}, set textBaseline(v) {}, set textAlign(v) {},
  };
  p.win.HTMLCanvasElement.prototype.getContext = () => ctx;
  p.win.HTMLCanvasElement.prototype.toBlob = (cb) => cb(new p.win.Blob(['png']));
  await L.render(p.app, { width: 720, pad: 26, scaleOf: () => 1 });
  assert.ok(['Norlet笔记', '记下每一个闪光的念头', '扫码下载'].every((s) => drawn.text.includes(s)), drawn.text.join('|'));
  const cells = drawn.rects.filter(([, , w]) => w < 10);
  assert.equal(cells.length, m.flat().filter(Boolean).length);
  assert.ok(cells.every(([x]) => x >= 720 - 26 - 96 && x < 720 - 26), 'at the right of the footer');
});

test('a double-clicked file card is downloaded and opened; a failure and a card never uploaded say why', async () => {
  let answer = () => '/tmp/wym-attachment-f.pdf';
  const p = await open({ results: { open_attachment_externally: (a) => answer(a) }, routes: {
    'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: BODY }), 'GET /api/notes/attachments/f1/url': { url: 'http://127.0.0.1:1/signed/f1' } } });
  const toasts = [];
  p.app.toast = (m) => toasts.push(['ok', m]);
  p.app.toastError = (m) => toasts.push(['error', m]);
  const f1 = p.doc.querySelector('#ne-files figure[data-att-id="f1"]');
  const dbl = (el) => el.dispatchEvent(new p.win.MouseEvent('dblclick', { bubbles: true, cancelable: true }));
  dbl(f1.querySelector('.ne-att-name'));
  await flush(10);
  assert.deepEqual(p.calls('open_attachment_externally'), [{ url: 'http://127.0.0.1:1/signed/f1', fileName: 'f.pdf' }]);
  assert.deepEqual(toasts, [['ok', '正在下载并打开…']]);

  answer = () => { throw new Error('下载失败 HTTP 404 Not Found'); };
  dbl(f1);
  await flush(10);
  assert.deepEqual(toasts.at(-1), ['error', '下载失败 HTTP 404 Not Found'], 'the bridge\'s text reaches the toast');

  const f2 = p.doc.querySelector('#ne-files figure[data-att-id="f2"]');
  f2.setAttribute('data-att-id', 'tmp-x');
  f2.classList.add('is-error');
  dbl(f2);
  await flush(10);
  assert.deepEqual(toasts.at(-1), ['error', '这个文件没传上去,先点右上角 × 删掉再重选']);
  assert.equal(p.calls('open_attachment_externally').length, 2);
});

test('a PDF given to the image button is refused and makes no image card; an image beside it is added', async () => {
  const p = await opened();
  const pdf = new p.win.File(['%PDF-1.4'], 'scan.pdf', { type: 'application/pdf' });
  const untyped = new p.win.File(['%PDF-1.4'], 'report.pdf', { type: '' });
  await p.app.attachments.addImages([pdf, untyped]);
  await flush(10);
  assert.deepEqual(p.ids('#ne-images'), ['i1']);
  assert.equal(p.requests('POST /api/notes/n1/attachments').length, 0);
  assert.deepEqual(p.toasts, [['error', '这里只能添加图片']]);

  const png = new p.win.File([new Uint8Array([137, 80, 78, 71])], 'dot.png', { type: '' });
  await p.app.attachments.addImages([pdf, png]);
  await flush(10);
  assert.equal(p.ids('#ne-images').length, 2);
  assert.match(p.toasts.at(-1)[1], /^这里只能添加图片/);
});
