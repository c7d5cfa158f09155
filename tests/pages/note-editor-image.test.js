'use strict';
// The note editor's image tools in jsdom: alignment and preset sizes of an
// image in the text, moving cards between the text and the gallery, dragging
// to reorder the gallery; each kept by the saved form and a reload.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush, rect } = require('./helpers');
const { open, plain, NOTE } = require('./note-editor-fixture');

const card = (id, extra = '') => `<figure class="ne-att-card${extra}" data-kind="image" data-att-id="${id}"><figcaption class="ne-att-name">${id}.jpg</figcaption></figure>`;
const withBody = (html) => ({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: html }),
  'GET /api/notes/attachments/i1/url': { url: 'https://x/1' }, 'GET /api/notes/attachments/i2/url': { url: 'https://x/2' },
  'GET /api/notes/attachments/i3/url': { url: 'https://x/3' }, 'GET /api/notes/attachments/i4/url': { url: 'https://x/4' } } });
const ids = (root) => plain([...root.querySelectorAll('figure.ne-att-card')].map((c) => c.getAttribute('data-att-id')));
const savedOf = (p) => p.win.NoteEditorModel.saveHtml(p.doc.getElementById('ne-content'), ['ne-images', 'ne-files', 'ne-audio'].map((id) => p.doc.getElementById(id)));

test('the drop place among the gallery cards', async () => {
  const p = await open();
  const { dropIndex } = p.win.NoteImageTools;
  // Three cards in a row, 100 px wide with 10 px gaps.
  const rects = [0, 110, 220].map((left) => ({ left, right: left + 100, top: 0, bottom: 80 }));
  for (const [x, y, from, want] of [[230, 40, 0, 1], [300, 40, 0, 2], [20, 40, 2, 0], [90, 40, 2, 1], [150, 40, 1, null], [105, 40, 0, null],
    [150, 120, 0, null], [160, 40, 0, 1], [170, 40, 0, 1]]) {
    assert.equal(dropIndex(rects, x, y, from), want, `${x},${y} from ${from}`);
  }
});

test('an image in the text: alignment and preset sizes, back to the gallery, into the text again; all kept by a reload', async () => {
  const p = await open(withBody(`<p>one</p>${card('i1', ' ne-img-inline')}<p>two</p>${card('i2')}`));
  const content = p.doc.getElementById('ne-content');
  const gallery = p.doc.getElementById('ne-images');
  const inline = content.querySelector('figure');
  const over = (el) => el.dispatchEvent(new p.win.MouseEvent('mouseover', { bubbles: true }));
  over(inline);
  const bar = inline.querySelector('.ne-img-presets');
  assert.deepEqual(plain([...bar.querySelectorAll('[data-align]')].map((b) => [b.dataset.align, b.classList.contains('active')])),
    [['left', false], ['center', false], ['right', false], ['block', true]]);
  assert.deepEqual(plain([...bar.querySelectorAll('[data-size]')].map((b) => b.dataset.size)), ['25%', '50%', '75%', '100%', 'original']);
  bar.querySelector('[data-align="right"]').click();
  inline.querySelector('.ne-img-presets [data-size="25%"]').click();
  assert.deepEqual(plain([...inline.classList]), ['ne-att-card', 'ne-img-inline', 'ne-img-right']);
  assert.equal(inline.getAttribute('data-width'), '25%');
  assert.equal(p.app.dirty, true);
  // Another alignment replaces the first; "original" drops the width.
  p.app.tools.images.act(inline, 'align', 'center');
  assert.deepEqual(plain([...inline.classList]), ['ne-att-card', 'ne-img-inline', 'ne-img-center']);
  p.app.tools.images.act(inline, 'size', '');
  assert.equal(inline.hasAttribute('data-width'), false);
  p.app.tools.images.act(inline, 'size', '75%');

  // The bar is chrome: neither the saved form nor the signature carries it.
  const saved = savedOf(p);
  assert.ok(!/ne-img-presets|ne-img-tool/.test(saved), saved);
  assert.match(saved, /<p>one<\/p><figure class="ne-att-card ne-img-inline ne-img-center" data-kind="image" data-att-id="i1" contenteditable="false" data-width="75%">/);
  const again = await open(withBody(saved));
  const kept = again.doc.querySelector('#ne-content figure');
  assert.equal(kept.getAttribute('data-att-id'), 'i1', 'an image in the text stays in the text');
  assert.equal(kept.className, 'ne-att-card ne-img-inline ne-img-center');
  assert.equal(kept.getAttribute('data-width'), '75%');
  assert.equal(savedOf(again), saved);

  // To the gallery and back into the text, after the caret's paragraph.
  over(inline);
  inline.querySelector('[data-move="gallery"]').click();
  assert.deepEqual(ids(gallery), ['i2', 'i1']);
  assert.equal(inline.className, 'ne-att-card');
  assert.equal(inline.hasAttribute('data-width'), false);
  assert.equal(p.doc.getElementById('ne-count-images').textContent, '2');
  const g2 = gallery.querySelector('[data-att-id="i2"]');
  over(g2);
  assert.equal(g2.querySelectorAll('.ne-img-presets button').length, 1, 'a gallery card only moves into the text');
  assert.equal(inline.querySelector('.ne-img-presets'), null, 'one bar at a time');
  const r = p.doc.createRange();
  r.selectNodeContents(content.querySelector('p'));
  p.win.getSelection().removeAllRanges();
  p.win.getSelection().addRange(r);
  g2.querySelector('[data-move="text"]').click();
  assert.deepEqual(plain([...content.children].map((el) => el.tagName + (el.getAttribute('data-att-id') || ''))), ['P', 'FIGUREi2', 'P']);
  assert.equal(g2.getAttribute('data-width'), '50%');
  assert.equal(p.doc.getElementById('ne-count-images').textContent, '1');
});

test('dragging a gallery card reorders the gallery, the order is saved, the ending click opens no viewer', async () => {
  const p = await open(withBody(`<p>x</p>${card('i1')}${card('i2')}${card('i3')}${card('i4')}`));
  const gallery = p.doc.getElementById('ne-images');
  assert.deepEqual(ids(gallery), ['i1', 'i2', 'i3', 'i4']);
  const cards = [...gallery.querySelectorAll('figure')];
  cards.forEach((c, i) => rect(c, { left: i * 110, top: 0, width: 100, height: 80 }));
  // The rectangles follow the places, as a layout would.
  const relayout = () => [...gallery.querySelectorAll('figure')].forEach((c, i) => rect(c, { left: i * 110, top: 0, width: 100, height: 80 }));
  const mouse = (type, target, x, y, buttons) => target.dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons }));
  const img = cards[0].querySelector('img');
  mouse('mousedown', img, 50, 40, 1);
  mouse('mousemove', p.doc, 52, 41, 1);
  assert.deepEqual(ids(gallery), ['i1', 'i2', 'i3', 'i4'], 'a small shake is no drag');
  assert.equal(p.app.dirty, false);
  mouse('mousemove', p.doc, 290, 40, 1);
  relayout();
  assert.deepEqual(ids(gallery), ['i2', 'i3', 'i1', 'i4']);
  assert.ok(gallery.classList.contains('ne-reordering'));
  mouse('mousemove', p.doc, 400, 40, 1);
  relayout();
  assert.deepEqual(ids(gallery), ['i2', 'i3', 'i4', 'i1']);
  mouse('mouseup', p.doc, 400, 40, 0);
  img.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true, cancelable: true }));
  await flush(10);
  assert.equal(p.doc.getElementById('ne-viewer'), null);
  assert.equal(gallery.classList.contains('ne-reordering'), false);
  assert.equal(p.app.dirty, true);
  assert.deepEqual([...savedOf(p).matchAll(/data-att-id="([^"]+)"/g)].map((m) => m[1]), ['i2', 'i3', 'i4', 'i1']);
  // The next plain click does open the viewer again.
  img.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true, cancelable: true }));
  await flush(10);
  assert.ok(p.doc.getElementById('ne-viewer'));
  // Read-only notes are not reordered.
  p.doc.getElementById('ne-viewer').remove();
  p.app.readonly = true;
  mouse('mousedown', img, 320, 40, 1);
  mouse('mousemove', p.doc, 10, 40, 1);
  mouse('mouseup', p.doc, 10, 40, 0);
  assert.deepEqual(ids(gallery), ['i2', 'i3', 'i4', 'i1']);
});
