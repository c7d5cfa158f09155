'use strict';
// The note editor page in jsdom with a fake service: autosave timing, the
// empty new note, title units, the vocabulary, the saved form and the upload rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');

const { open, plain, NOTE } = require('./note-editor-fixture');

test('autosave: 3 s after the last change, at the latest 12 s after the first, never while composing', async () => {
  const p = await open();
  assert.equal(p.doc.getElementById('ne-title').value, '周报');
  assert.equal(p.doc.title, 'Norlet笔记编辑器 · 周报');
  p.clock.tick(900);
  p.type('a');
  assert.equal(p.doc.getElementById('ne-save-state').textContent, '编辑中…');
  p.clock.tick(2999);
  await flush();
  assert.equal(p.saves().length, 0);
  p.clock.tick(1);
  await flush(10);
  assert.equal(p.saves().length, 1);
  assert.deepEqual(p.saves()[0].body, { title: '周报', content_html: '<p>hello</p><p>a</p>' });
  assert.deepEqual(p.calls('notify_note_list_changed'), [{ noteId: 'n1', action: 'updated' }]);
  p.clock.tick(400);
  await flush();
  assert.equal(p.doc.getElementById('ne-save-state').textContent, '已保存');

  // Typing every second: the cap saves 12 s after the first unsaved change.
  for (let i = 0; i < 11; i++) { p.type(`k${i}`); p.clock.tick(1000); await flush(); }
  assert.equal(p.saves().length, 1);
  p.type('k11');
  p.clock.tick(1000);
  await flush(10);
  assert.equal(p.saves().length, 2, 'the 12 s cap');

  // An input method composing in the title holds the save back by 500 ms steps.
  const title = p.doc.getElementById('ne-title');
  title.dispatchEvent(new p.win.Event('compositionstart'));
  title.value = '周报2';
  title.dispatchEvent(new p.win.Event('input'));
  p.clock.tick(3000);
  await flush(10);
  assert.equal(p.saves().length, 2);
  title.dispatchEvent(new p.win.Event('compositionend'));
  p.clock.tick(500);
  await flush(10);
  assert.equal(p.saves().length, 3);
  assert.equal(p.saves()[2].body.title, '周报2');
});

test('a new note with a blank title and an empty body is never created; with text it is, once', async () => {
  const p = await open({ ctx: { noteId: '', isNew: true }, routes: { 'PUT /api/notes/made1': (init) => Object.assign({ id: 'made1' }, JSON.parse(init.body)) } });
  const title = p.doc.getElementById('ne-title');
  title.value = '   ';
  title.dispatchEvent(new p.win.Event('input'));
  p.doc.getElementById('ne-content').innerHTML = '<p> </p><p><br></p>';
  p.doc.getElementById('ne-content').dispatchEvent(new p.win.Event('input'));
  p.clock.tick(13000);
  await flush(10);
  assert.equal(p.saves().length, 0);
  const hidden = () => ['ne-reminder-btn', 'ne-dup-btn', 'ne-more-btn'].map((id) => p.doc.getElementById(id).hidden);
  assert.deepEqual(hidden(), [true, true, true], 'nothing to remind of, copy or delete before the first save');
  p.type('正文');
  p.clock.tick(3000);
  await flush(10);
  assert.equal(p.saves().length, 1);
  assert.equal(p.saves()[0].k, 'POST /api/notes');
  assert.equal(p.app.note.id, 'made1');
  assert.deepEqual(p.calls('notify_note_list_changed'), [{ noteId: 'made1', action: 'created' }]);
  assert.deepEqual(hidden(), [false, false, false], '⏰, ⧉ and ⋯ without reopening');
  p.type('more');
  p.clock.tick(3000);
  await flush(10);
  assert.equal(p.saves()[1].k, 'PUT /api/notes/made1', 'the id is adopted');
});

test('title units: CJK 2, emoji 4, marks 0; line breaks become blanks', async () => {
  const p = await open();
  const M = p.win.NoteEditorModel;
  for (const [text, units] of [['abc', 3], ['中文', 4], ['한국', 4], ['ＡＢ', 4], ['😀', 4], ['☀', 4], ['e\u0301', 1], ['👍🏽', 8],
    ['👨\u200d👩', 8], ['❤\ufe0f', 4]]) {
    assert.equal(M.titleUnits(text), units, text);
  }
  assert.equal(M.normalizeTitle('中'.repeat(60)), '中'.repeat(50));
  assert.equal(M.normalizeTitle(`${'a'.repeat(98)}😀`), 'a'.repeat(98));
  assert.equal(M.normalizeTitle('a\nb\r\nc'), 'a b c');
});

test('the vocabulary: hostile HTML from the service or a paste loses scripts, handlers, bad links and foreign styles', async () => {
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: '<p>x<img src="y" onerror="alert(1)"></p><script>alert(2)</script>' }) } });
  const body = p.doc.getElementById('ne-content').innerHTML;
  assert.ok(!/onerror|script/i.test(body), body);
  const M = p.win.NoteEditorModel;
  const cases = [
    ['<p onclick="x()" style="color:red;position:fixed;background:url(javascript:x)">a</p>', '<p style="color:red">a</p>'],
    ['<a href="javascript:alert(1)">l</a><a href="https://e.org" target="_top" rel="opener">m</a><a href="mailto:a@b.c">n</a>',
      '<a>l</a><a href="https://e.org">m</a><a href="mailto:a@b.c">n</a>'],
    ['<a href="https://e.org" target="_blank" rel="noopener noreferrer">kept</a><span target="_blank">s</span>',
      '<a href="https://e.org" target="_blank" rel="noopener noreferrer">kept</a><span>s</span>'],
    ['<iframe src="x"></iframe><object></object><style>p{}</style><form><input></form>ok', 'ok'],
    ['<span style="font-family:Arial, \'Songti SC\';font-size:14px;text-decoration-line:blink">t</span>', '<span style="font-family:Arial, \'Songti SC\';font-size:14px">t</span>'],
    ['<span style="font-family:a{b}">t</span>', '<span>t</span>'],
    // The font tool writes <font face>: the family must survive a reload.
    ['<font face="Georgia" color="#c00">f</font>', '<font face="Georgia" color="#c00">f</font>'],
    ['<p style="text-align:center;line-height:9">c</p><span style="text-align:center">s</span>', '<p style="text-align:center">c</p><span>s</span>'],
    ['<table style="width:100px"><tbody><tr style="height:20px"><td colspan="1000" rowspan="2" style="background-color:#fff;vertical-align:middle">c</td></tr></tbody></table>',
      '<table style="width:100px"><tbody><tr style="height:20px"><td rowspan="2" style="background-color:#fff;vertical-align:middle">c</td></tr></tbody></table>'],
    ['<div class="ne-todo-row done" data-checked="true" data-foo="x"><span class="text">t</span></div>', '<div class="ne-todo-row done" data-checked="true"><span class="text">t</span></div>'],
  ];
  for (const [input, want] of cases) assert.equal(M.cleanHtml(input), want, input);
  assert.equal(M.cleanPaste('<p><a href="https://e.org" target="_self">a</a> <a href="javascript:x()">b</a></p>'),
    '<p><a href="https://e.org" target="_blank" rel="noopener noreferrer">a</a> <a>b</a></p>', 'a pasted link opens apart');
  assert.equal(M.linkAllowed(' HTTPS://x'), true);
  assert.equal(M.linkAllowed('file:///etc/passwd'), false);
});

test('the saved form: section cards appended in order, no src, no chrome, no pending cards', async () => {
  const html = '<p>a</p><figure class="ne-att-card" data-kind="file" data-att-id="f1"><figcaption class="ne-att-name">f.pdf</figcaption></figure><p><br></p>'
    + '<p><br></p><p><br></p><figure class="ne-att-card" data-kind="image" data-att-id="i1"><img src="https://signed/1"></figure>'
    + '<figure class="ne-att-card ne-img-inline" data-kind="image" data-att-id="i2"><img src="https://signed/2"></figure>';
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: html }) } });
  assert.equal(p.doc.querySelectorAll('#ne-images figure').length, 1);
  assert.equal(p.doc.querySelectorAll('#ne-files figure').length, 1);
  assert.equal(p.doc.querySelectorAll('#ne-content figure').length, 1, 'an inline image stays in place');
  assert.equal(p.doc.getElementById('ne-count-images').textContent, '1');
  const pending = p.doc.createElement('figure');
  pending.className = 'ne-att-card';
  pending.setAttribute('data-att-id', 'tmp-1');
  p.doc.getElementById('ne-images').appendChild(pending);
  const M = p.win.NoteEditorModel;
  const saved = M.saveHtml(p.doc.getElementById('ne-content'), [p.doc.getElementById('ne-images'), p.doc.getElementById('ne-files'), p.doc.getElementById('ne-audio')]);
  assert.ok(!/src=|ne-att-del|tmp-1/.test(saved), saved);
  const order = [...saved.matchAll(/data-att-id="([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(order, ['i2', 'i1', 'f1']);
  assert.ok(saved.endsWith('<figure class="ne-att-card" data-kind="file" data-att-id="f1" contenteditable="false"><figcaption class="ne-att-name">f.pdf</figcaption></figure><p><br></p>'), saved);
  // A pending card changes the signature but not the saved HTML.
  const sections = [p.doc.getElementById('ne-images')];
  const before = M.signature(p.doc.getElementById('ne-content'), sections);
  pending.setAttribute('data-att-id', 'tmp-2');
  assert.notEqual(M.signature(p.doc.getElementById('ne-content'), sections), before);
});

test('upload errors: the retry header decides, else the status; network failures always retry', async () => {
  const p = await open();
  const M = p.win.NoteEditorModel;
  const h = (o) => ({ get: (n) => (o[n] === undefined ? null : o[n]) });
  for (const [input, retryable, after] of [
    [{ status: 413, headers: h({}) }, false], [{ status: 503, headers: h({ 'retry-after': '120' }) }, true, 120000],
    [{ status: 503, headers: h({ 'x-upload-retryable': 'false' }) }, false], [{ status: 400, headers: h({ 'x-upload-retryable': 'TRUE' }) }, true],
    ...[408, 425, 429, 500, 502, 504].map((s) => [{ status: s, headers: h({}) }, true]), [{ status: 404, headers: h({}) }, false],
    [{ network: true }, true], [{ timeout: true }, true],
  ]) {
    const e = M.uploadError(input);
    assert.equal(e.retryable, retryable, JSON.stringify(input));
    if (after) assert.equal(e.retryAfterMs, after);
  }
  assert.equal(M.uploadError({ timeout: true }).message, '请求超时,请稍后重试');
  assert.equal(M.uploadError({ status: 500, headers: h({}), detail: '坏' }).message, '坏');
});

test('a recording is named after the type the recorder made', async () => {
  const p = await open();
  const name = p.win.NoteAttachments.recordingName;
  for (const [mime, want] of [['audio/webm;codecs=opus', ['recording.webm', 'audio/webm']], ['audio/mp4', ['recording.m4a', 'audio/mp4']],
    ['audio/ogg', ['recording.ogg', 'audio/ogg']], ['', ['recording.webm', 'audio/webm']]]) {
    assert.deepEqual(plain(name(mime)), { name: want[0], type: want[1] }, mime);
  }
});

test('the task scope is kept only for a known role and goes on the scoped calls', async () => {
  const p = await open({ ctx: { noteId: 'n1', isNew: false, taskAssignmentId: ' a1 ', taskNoteRole: 'dispatch' } });
  assert.ok(p.seen.some((s) => s.url.endsWith('/api/notes/n1?task_assignment_id=a1&task_note_role=dispatch')));
  const M = p.win.NoteEditorModel;
  assert.deepEqual(plain(M.scopeOf({ taskAssignmentId: 'a1', taskNoteRole: 'other' })), { taskAssignmentId: '', taskNoteRole: '' });
});

test('a failed load is tried once more after 350 ms; re-targeting to the open note reloads it without listing it twice', async () => {
  let n = 0;
  const p = await open({ routes: { 'GET /api/notes/n1': () => (++n === 1 ? { status: 500, body: {} } : NOTE) }, wait: false });
  assert.equal(n, 1);
  p.clock.tick(349);
  await flush(10);
  assert.equal(n, 1);
  p.clock.tick(1);
  await p.app.ready;
  assert.equal(n, 2);
  assert.equal(p.doc.getElementById('ne-title').value, '周报');
  await p.win.__loadNote();
  assert.equal(n, 3);
  assert.equal(p.app.open.length, 1);
});

test('a note asked for while the previous one is still restoring its uploads stays listed as open', async () => {
  const p = await open({ routes: { 'GET /api/notes/n2': Object.assign({}, NOTE, { id: 'n2', title: '乙' }) } });
  let release;
  const restore = p.app.attachments.restorePending;
  p.app.attachments.restorePending = () => new Promise((r) => { release = () => r(restore()); });
  p.win.__NOTE_EDITOR_CTX__ = { noteId: 'n2', isNew: false };
  const second = p.win.__loadNote();
  await flush(10);
  assert.equal(p.doc.getElementById('ne-title').value, '乙');
  const slow = release;
  p.app.attachments.restorePending = restore;
  p.win.__NOTE_EDITOR_CTX__ = { noteId: 'n1', isNew: false };
  const third = p.win.__loadNote();
  slow();
  assert.deepEqual([await second, await third], [true, true]);
  assert.deepEqual(plain(p.app.open.map((o) => [o.noteId, o.title])).sort(), [['n1', '周报'], ['n2', '乙']]);
});

test('a language change redraws what the page wrote itself: ribbon tabs, subtitle, chips, status bar and rail times', async () => {
  const now = new Date().toISOString();
  const p = await open({ routes: { 'GET /api/notes': { items: [{ id: 'x1', title: '甲', updated_at: now }], total: 1 },
    'GET /api/me/notes-shared-to-me': { items: [] } } });
  await flush(20);
  const texts = () => ({
    tab: p.doc.querySelector('.ne-tool-tab').textContent,
    subtitle: p.doc.getElementById('ne-subtitle').textContent,
    chip: p.doc.querySelector('#ne-meta .ne-chip').textContent,
    status: p.doc.getElementById('ne-status').textContent,
    rail: p.doc.querySelector('#ne-rail-list .ne-rail-row[data-id="x1"] .ne-rail-row-time').textContent,
    comments: p.doc.querySelector('#ne-comments .ne-comment-empty').textContent,
  });
  const zh = texts();
  assert.match(zh.subtitle, /^— 写于 5月1日 /);
  p.win.I18n.set('en-US');
  const en = texts();
  const t = (k, v) => p.win.I18n.t(k, v);
  assert.equal(en.tab, t('note_editor.tool.tab_home'));
  assert.match(en.subtitle, /^— written 5\/1 /);
  assert.ok(en.chip.startsWith(t('note_editor.created')), en.chip);
  assert.ok(en.status.startsWith(t('note_editor.status.words', { n: 5 })), en.status);
  assert.ok(en.rail.startsWith('Today '), en.rail);
  for (const k of Object.keys(zh)) assert.notEqual(en[k], zh[k], k);
});
