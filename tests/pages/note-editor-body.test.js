'use strict';
// The note editor's paragraph tools: space before and after that survive a save
// and a reload, and Enter at the end of a highlight.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, NOTE } = require('./note-editor-fixture');

const caretAt = (p, node, offset) => {
  const r = p.doc.createRange();
  r.setStart(node, offset);
  r.collapse(true);
  const sel = p.win.getSelection();
  sel.removeAllRanges();
  sel.addRange(r);
};

test('paragraph spacing: presets and steps within 0–120 px on every chosen paragraph, kept through a save and a reload', async () => {
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: '<p>one</p><p>two</p>' }) } });
  const content = p.doc.getElementById('ne-content');
  const [one, two] = content.querySelectorAll('p');
  const r = p.doc.createRange();
  r.setStart(one.firstChild, 1);
  r.setEnd(two.firstChild, 1);
  p.win.getSelection().removeAllRanges();
  p.win.getSelection().addRange(r);
  const pick = (side, value) => {
    const sel = p.doc.getElementById(`ne-tool-space-${side}`);
    sel.value = value;
    sel.dispatchEvent(new p.win.Event('change'));
    assert.equal(sel.selectedIndex, 0, 'the control shows its name again');
  };
  assert.deepEqual([...p.doc.getElementById('ne-tool-space-before').options].map((o) => o.textContent),
    ['段前间距', '0px', '8px', '14px', '22px', '增大 2px', '减小 2px']);
  pick('before', '14');
  pick('after', '22');
  pick('after', 'more');
  assert.deepEqual([one.style.marginTop, two.style.marginTop, one.style.marginBottom, two.style.marginBottom], ['14px', '14px', '24px', '24px']);
  pick('before', 'less');
  pick('before', 'less');
  assert.equal(two.style.marginTop, '10px');
  pick('before', '14');

  const N = p.win.NoteParagraph;
  assert.deepEqual([[0, -1], [0, 1], [13, 1], [13, -1], [120, 1], [119, 1], [-5, 1]].map(([v, d]) => N.stepSpace(v, d)), [0, 2, 14, 12, 120, 120, 2]);

  p.clock.tick(3000);
  await flush(20);
  const saved = p.saves().at(-1).body.content_html;
  assert.match(saved, /<p style="margin-top: 14px; margin-bottom: 24px;">one<\/p>/);
  // The body comes back from the service through the vocabulary.
  const again = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: saved }) } });
  const back = [...again.doc.querySelectorAll('#ne-content p')].map((el) => [el.style.marginTop, el.style.marginBottom]);
  assert.deepEqual(back, [['14px', '24px'], ['14px', '24px']]);

  const M = p.win.NoteEditorModel;
  const cases = [
    ['<p style="margin-top:0px;margin-bottom:120px">a</p>', '<p style="margin-top:0px;margin-bottom:120px">a</p>'],
    ['<h2 style="margin-bottom:8px">h</h2><li style="margin-top:2px">l</li>', '<h2 style="margin-bottom:8px">h</h2><li style="margin-top:2px">l</li>'],
    ['<p style="margin-top:121px;margin-bottom:-4px">a</p>', '<p>a</p>'],
    ['<p style="margin-top:1em;margin-bottom:12pt">a</p>', '<p>a</p>'],
    ['<span style="margin-top:8px">s</span><p style="margin-left:8px;margin:8px">m</p>', '<span>s</span><p>m</p>'],
  ];
  for (const [input, want] of cases) assert.equal(M.cleanHtml(input), want, input);
});

test('the format painter carries space before and after', async () => {
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: '<p style="margin-top:22px;margin-bottom:8px">src</p><p>dst</p>' }) } });
  const [src, dst] = p.doc.querySelectorAll('#ne-content p');
  const select = (el) => {
    const r = p.doc.createRange();
    r.selectNodeContents(el);
    p.win.getSelection().removeAllRanges();
    p.win.getSelection().addRange(r);
  };
  select(src);
  p.app.tools.armPainter();
  select(dst);
  // jsdom drops the selection when an editable element takes the focus; a browser keeps it.
  p.doc.getElementById('ne-content').focus = () => {};
  p.doc.getElementById('ne-content').dispatchEvent(new p.win.MouseEvent('mouseup', { bubbles: true }));
  assert.deepEqual([dst.style.marginTop, dst.style.marginBottom], ['22px', '8px']);
});

test('Enter in a to-do row starts the next row; in an empty row it leaves the list', async () => {
  const row = (text, extra = '') => `<div class="ne-todo-row"${extra} data-checked="false"><span class="text">${text}</span></div>`;
  const cases = [
    // [name, body, where the caret stands, body after Enter, text of the caret's row or line]
    ['at the end', row('call Bob'), (c) => [c.querySelector('.text').firstChild, 8], row('call Bob') + row('\u200b'), '\u200b'],
    ['in the middle', row('call Bob'), (c) => [c.querySelector('.text').firstChild, 4], row('call') + row(' Bob'), ' Bob'],
    ['a checked, indented row: the new one is open and keeps the indent',
      '<div class="ne-todo-row done" data-checked="true" data-ne-todo-indent-px="24" style="margin-left:24px"><span class="text">a</span></div>',
      (c) => [c.querySelector('.text').firstChild, 1],
      '<div class="ne-todo-row done" data-checked="true" data-ne-todo-indent-px="24" style="margin-left:24px"><span class="text">a</span></div>'
      + '<div class="ne-todo-row" data-checked="false" data-ne-todo-indent-px="24" style="margin-left:24px"><span class="text">\u200b</span></div>', '\u200b'],
    ['an empty row becomes a plain line', row('a') + row('\u200b') + '<p>after</p>', (c) => [c.querySelectorAll('.text')[1].firstChild, 1],
      `${row('a')}<p><br></p><p>after</p>`, ''],
  ];
  for (const [name, body, where, want, caretText] of cases) {
    const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: body }) } });
    const c = p.doc.getElementById('ne-content');
    caretAt(p, ...where(c));
    const e = new p.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    c.dispatchEvent(e);
    assert.equal(e.defaultPrevented, true, name);
    assert.equal(c.innerHTML, want, name);
    const at = p.win.getSelection().getRangeAt(0).startContainer;
    const el = at.nodeType === 3 ? at.parentNode : at;
    assert.equal(el.closest('.ne-todo-row, p').textContent, caretText, name);
    assert.equal(p.app.dirty, true, name);
  }
});

test('Enter at the end of a highlight starts the next line without it', async () => {
  const cases = [
    // [body, where the caret stands, body after Enter, text of the caret's block]
    ['<p>abc <span class="ne-hl">hi</span></p>', (c) => [c.querySelector('.ne-hl').firstChild, 2],
      '<p>abc <span class="ne-hl">hi</span></p><p><br></p>'],
    ['<p><span class="ne-hl">hi</span> tail</p>', (c) => [c.querySelector('.ne-hl').firstChild, 2],
      '<p><span class="ne-hl">hi</span></p><p> tail</p>'],
    ['<p><span class="ne-hl">hi</span></p>', (c) => [c.querySelector('p'), 1], '<p><span class="ne-hl">hi</span></p><p><br></p>'],
    ['<ul><li><span class="ne-hl">x</span></li></ul>', (c) => [c.querySelector('.ne-hl').firstChild, 1],
      '<ul><li><span class="ne-hl">x</span></li><li><br></li></ul>'],
    ['<h2 style="margin-top:8px"><span class="ne-hl">T</span></h2>', (c) => [c.querySelector('.ne-hl').firstChild, 1],
      '<h2 style="margin-top:8px"><span class="ne-hl">T</span></h2><p><br></p>'],
    ['<p style="line-height:1.9"><b><span class="ne-hl">b</span></b></p>', (c) => [c.querySelector('.ne-hl').firstChild, 1],
      '<p style="line-height:1.9"><b><span class="ne-hl">b</span></b></p><p style="line-height:1.9"><br></p>'],
    ['<div class="ne-todo-row done" data-checked="true"><span class="text">a <span class="ne-hl">z</span></span></div>',
      (c) => [c.querySelector('.ne-hl').firstChild, 1],
      '<div class="ne-todo-row done" data-checked="true"><span class="text">a <span class="ne-hl">z</span></span></div>'
      + '<div class="ne-todo-row" data-checked="false"><span class="text">\u200b</span></div>'],
  ];
  for (const [body, where, want] of cases) {
    const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: body }) } });
    const c = p.doc.getElementById('ne-content');
    caretAt(p, ...where(c));
    const e = new p.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    c.dispatchEvent(e);
    assert.equal(e.defaultPrevented, true, body);
    assert.equal(c.innerHTML, want, body);
    const at = p.win.getSelection().getRangeAt(0).startContainer;
    const el = at.nodeType === 3 ? at.parentNode : at;
    assert.equal(el.closest('.ne-hl'), null, `${body}: the caret is outside the highlight`);
    assert.equal(el.closest('p, li, div') === c.lastElementChild || c.lastElementChild.contains(el), true, body);
    assert.equal(p.app.dirty, true);
  }
  // Inside the highlight, or without one, Enter is the browser's own.
  for (const [body, where] of [['<p><span class="ne-hl">hi</span></p>', (c) => [c.querySelector('.ne-hl').firstChild, 1]],
    ['<p>plain</p>', (c) => [c.querySelector('p').firstChild, 5]]]) {
    const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: body }) } });
    const c = p.doc.getElementById('ne-content');
    caretAt(p, ...where(c));
    const e = new p.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    c.dispatchEvent(e);
    assert.equal(e.defaultPrevented, false, body);
    assert.equal(c.innerHTML, body);
  }
});
