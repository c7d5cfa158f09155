'use strict';
// The note's Markdown: asset names, base names, the body conversion, the hidden HTML and the import.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow } = require('./helpers');

const SCRIPTS = ['js/i18n/common.js', 'js/i18n/notes.js', 'js/i18n.js', 'lib/purify.min.js', 'lib/markdown-it.min.js',
  'js/mermaid-renderer.js', 'js/note-markdown.js', 'js/markdown-import.js'];

function page(lang = 'zh-CN') {
  const p = makeWindow({ scripts: SCRIPTS, storage: { lang } });
  return { ...p, M: p.win.NoteMarkdown, Q: p.win.QuonMarkdownImport };
}
const plain = (v) => JSON.parse(JSON.stringify(v));

test('asset names: cleaned, with the kind extension, unique without regard to case', () => {
  const { M } = page();
  const assets = M.collectExportAssets([
    { id: 'a1', kind: 'image', file_name: 'Photo.PNG' },
    { id: 'a2', kind: 'image', file_name: 'photo.png' },
    { id: 'a3', kind: 'image', file_name: 'photo.png' },
    { id: 'a4', kind: 'image' },
    { id: 'a5', kind: 'audio', file_name: 'voice memo' },
    { kind: 'file', file_name: 'no id.txt' },
    { id: 'a6', file_name: 'a:b*c?"d<e>f|g/h\\i.pdf' },
    { id: 'a7', file_name: 'README' },
    { id: 'a8', file_name: 'README' },
    // Names the native writer would make equal ("\" and ".." become "_").
    { id: 'a9', file_name: 'x..y.txt' },
    { id: 'a10', file_name: 'x_y.txt' },
    { id: 'a11', file_name: '.env' },
    { id: 'a12', file_name: '.env' },
  ]);
  assert.deepEqual(plain(assets.map((a) => [a.id, a.kind, a.assetName])), [
    ['a1', 'image', 'Photo.PNG'],
    ['a2', 'image', 'photo-1.png'],
    ['a3', 'image', 'photo-2.png'],
    ['a4', 'image', 'a4.jpg'],
    ['a5', 'audio', 'voice_memo.m4a'],
    ['a6', 'file', 'a_b_c__d_e_f_g_h_i.pdf'],
    ['a7', 'file', 'README'],
    ['a8', 'file', 'README-1'],
    ['a9', 'file', 'x_y.txt'],
    ['a10', 'file', 'x_y-1.txt'],
    ['a11', 'file', '.env'],
    ['a12', 'file', '.env-1'],
  ]);
  assert.equal(assets[3].origName, 'a4.jpg');
});

test('base names: the title cleaned and cut, untitled in the page language, "note" for blanks', () => {
  for (const [lang, title, want] of [
    ['zh-CN', '周报 / 第3周', '周报 _ 第3周'],
    ['zh-CN', '', '(无标题)'],
    ['en-US', '', '(Untitled)'],
    ['zh-CN', '   ', 'note'],
    ['zh-CN', 'x'.repeat(80), 'x'.repeat(60)],
  ]) {
    assert.equal(page(lang).M.exportBaseName(title), want, JSON.stringify(title));
  }
});

const BODY = '<h2>Plan  <b>A</b></h2>'
  + '<p>Hello <strong>bold</strong> <em>it</em> <s>gone</s> <mark>hi</mark> <code>x|y</code> <a href="https://e.org">link</a><br>next</p>'
  + '<blockquote>one<br>two</blockquote>'
  + '<pre><code class="language-js">let a = 1;\n\n</code></pre>'
  + '<ul><li>u1</li><li>u2</li></ul><ol><li>o1</li><li>o2</li></ol>'
  + '<table><tbody><tr><th>h|1</th><th></th></tr><tr><td>c1</td><td>c2</td></tr></tbody></table><table></table>'
  + '<hr>'
  + '<div class="ne-todo-row done" data-checked="true"><span class="text"> buy milk </span></div>'
  + '<div class="ne-todo-row" data-checked="false"><span class="text">call</span></div>'
  + '<figure class="ne-mermaid-block" data-mermaid-source="graph%20TD%0AA--%3EB%0A"><svg></svg></figure>'
  + '<figure class="ne-att-card" data-kind="image"><span class="ne-att-name"> pic.png </span><span class="ne-att-del">×</span></figure>'
  + '<figure></figure>'
  + '<!-- c -->  loose text  ';

test('the body becomes Markdown block by block', () => {
  const { M, doc } = page();
  const content = doc.createElement('div');
  content.innerHTML = BODY;
  assert.equal(M.htmlToMarkdown(content), [
    '## Plan **A**', '',
    'Hello **bold** *it* ~~gone~~ ==hi== `x|y` [link](https://e.org)', 'next', '',
    '> one', '> two', '',
    '```js', 'let a = 1;', '```', '',
    '- u1', '- u2', '', '1. o1', '2. o2', '',
    '| h\\|1 |   |', '| --- | --- |', '| c1 | c2 |', '',
    '---', '',
    '- [x] buy milk', '- [ ] call', '',
    '```mermaid', 'graph TD', 'A-->B', '```', '',
    '[image: pic.png]', '', '[附件]', '',
    'loose text', '', '',
  ].join('\n'));
});

// The shapes the editor leaves after typing: the first line loose in the body,
// each further line in a div, lists and to-do rows inside divs of their own.
const TYPED = [
  ['lines typed one after another',
    'write the plan<div>send it</div><div>See https://example.com for <b>details</b>.</div><div><br></div>',
    'write the plan\n\nsend it\n\nSee https://example.com for **details**.\n\n'],
  ['a list made on a typed line',
    'buy<div><ul><li>milk</li><li>eggs<br></li></ul></div><div>then home</div>',
    'buy\n\n- milk\n- eggs\n\nthen home\n\n'],
  ['to-do rows wrapped in divs, followed by text',
    '<div><div class="ne-todo-row" data-checked="false"><span class="text">\u200bcall Ann</span></div></div>'
      + '<div><div class="ne-todo-row done" data-checked="true"><span class="text">\u200bbook</span></div></div><div>later</div>',
    '- [ ] call Ann\n- [x] book\n\nlater\n\n'],
  ['loose inline pieces are one paragraph', 'a <i>b</i> <a href="https://e.org">c</a><p>d</p>', 'a *b* [c](https://e.org)\n\nd\n\n'],
];

test('a typed note keeps its paragraphs, lists and to-dos', () => {
  const { M, doc } = page();
  for (const [name, html, want] of TYPED) {
    const content = doc.createElement('div');
    content.innerHTML = html;
    assert.equal(M.htmlToMarkdown(content), want, name);
  }
});

test('another Markdown reader sees the typed note\'s paragraphs, list and to-dos', () => {
  const { M, doc, win } = page();
  const content = doc.createElement('div');
  content.innerHTML = TYPED.map(([, html]) => html).join('');
  const md = M.buildNoteMarkdown({ title: 'Week', bodyMarkdown: M.htmlToMarkdown(content), assets: [], richHtml: M.richBodyHtml(content) });
  const box = doc.createElement('div');
  box.innerHTML = win.markdownit({ html: true }).render(md);
  const texts = (sel) => Array.from(box.querySelectorAll(sel), (el) => el.textContent.trim());
  assert.deepEqual(texts('h1'), ['Week']);
  assert.deepEqual(texts('body > div > p, div > p'), ['write the plan', 'send it', 'See https://example.com for details.', 'buy', 'then home',
    'later', 'a b c', 'd']);
  assert.deepEqual(texts('ul > li'), ['milk', 'eggs', '[ ] call Ann', '[x] book']);
});

test('the Markdown file: title, body, attachments and the hidden HTML; a bad comment decodes to nothing', () => {
  const { M, Q } = page();
  const assets = M.collectExportAssets([{ id: 'i', kind: 'image', file_name: 'a.png' }, { id: 'v', kind: 'audio' }, { id: 'f', file_name: 'b.pdf' }]);
  const md = M.buildNoteMarkdown({ title: ' Week ', bodyMarkdown: '\n\nbody\n\n\n\n', assets, richHtml: '<p>100% 好</p>' });
  assert.equal(md, '# Week\n\nbody\n\n---\n\n## 附件\n![a.png](assets/a.png)\n\n🎙 [v.m4a](assets/v.m4a)\n\n📎 [b.pdf](assets/b.pdf)\n\n'
    + '\n<!-- quon-note-html:%3Cp%3E100%25%20%E5%A5%BD%3C%2Fp%3E -->\n');
  assert.equal(Q.extractQuonHtml(md), '<p>100% 好</p>');
  assert.equal(M.buildNoteMarkdown({ title: '', bodyMarkdown: 'x', assets: [], richHtml: '' }), 'x\n');
  for (const bad of ['<!-- quon-note-html:%E5%A5 -->', '<!-- quon-note-html:%zz -->', 'no comment']) {
    assert.equal(Q.extractQuonHtml(bad), '', bad);
  }
  assert.equal(Q.titleFrom('\uFEFF  intro\n# My note \nmore', 'file'), 'My note');
  assert.equal(Q.titleFrom('## Not it\ntext', 'file'), 'file');
  assert.equal(Q.titleFrom('#' + ' ' + 'y'.repeat(300)).length, 200);
});

test('export then import gives back the exact body', () => {
  const { M, Q, doc } = page();
  const content = doc.createElement('div');
  content.innerHTML = '<p>a <b>b</b></p><div class="ne-todo-row done" data-checked="true" data-ne-todo-indent-px="24" style="margin-left:24px"><span class="text">t</span></div>'
    + '<table class="ne-table-sized"><tbody><tr><td colspan="2" data-row="0" data-col="0">c</td></tr></tbody></table>'
    + '<figure class="ne-att-card" data-att-id="x"><img src="blob:1"><span class="ne-att-del">×</span></figure>'
    + '<figure class="ne-mermaid-block" data-mermaid-source="pie%0A"><svg></svg></figure>';
  const rich = M.richBodyHtml(content);
  assert.ok(!rich.includes('ne-att-card') && !rich.includes('<svg'));
  assert.ok(rich.includes('<pre><code class="language-mermaid">pie\n</code></pre>'));
  const md = M.buildNoteMarkdown({ title: 'T', bodyMarkdown: M.htmlToMarkdown(content), assets: [], richHtml: rich });
  assert.equal(Q.convert(md), rich);
  assert.equal(Q.titleFrom(md, 'f'), 'T');
});

test('hostile HTML in a hidden comment is sanitized', () => {
  const { Q } = page();
  const html = '<p onclick="x()">a<script>alert(1)</script><img src="x" onerror="alert(2)"><a href="javascript:alert(3)">l</a></p>';
  const out = Q.convert(`<!-- quon-note-html:${encodeURIComponent(html)} -->`);
  assert.ok(!/script|onerror|onclick|javascript:/i.test(out), out);
  assert.ok(out.includes('<a>l</a>'));
});

test('a foreign Markdown file: heading dropped, assets dropped, task lines become to-do rows', () => {
  const { Q, doc } = page();
  const md = '\uFEFF# Title\n\n\nIntro *x* https://e.org\n\n- [x] done one\n\t- [ ] open **two**\n\n![p](assets/p.png)\n📎 [f](assets/f.pdf)\n<b>raw</b>\n\n## 附件\n![a](assets/a.png)\n';
  const box = doc.createElement('div');
  box.innerHTML = Q.convert(md);
  assert.equal(box.querySelector('h1'), null);
  assert.ok(!box.innerHTML.includes('assets/'));
  assert.ok(box.querySelector('a[href="https://e.org"]'), 'links are detected');
  assert.ok(box.innerHTML.includes('&lt;b&gt;raw&lt;/b&gt;'), 'raw HTML stays text');
  const rows = [...box.querySelectorAll('.ne-todo-row')];
  assert.equal(rows.length, 2);
  assert.ok(rows[0].classList.contains('done'));
  assert.equal(rows[0].getAttribute('data-checked'), 'true');
  assert.equal(rows[0].getAttribute('data-ne-todo-indent-px'), null);
  assert.equal(rows[1].getAttribute('data-checked'), 'false');
  assert.equal(rows[1].getAttribute('data-ne-todo-indent-px'), '48');
  assert.equal(rows[1].getAttribute('style'), 'margin-left:48px');
  assert.equal(rows[1].querySelector('.text').innerHTML, 'open <strong>two</strong>');
});

test('import kinds and types by extension', () => {
  const { M } = page();
  for (const [name, kind, type] of [
    ['a.JPG', 'image', 'image/jpeg'], ['a.heic', 'image', 'application/octet-stream'], ['a.m4a', 'audio', 'audio/mp4'],
    ['a.amr', 'audio', 'application/octet-stream'], ['a.md', 'file', 'text/markdown'], ['a.tar.gz', 'file', 'application/octet-stream'],
    ['noext', 'file', 'application/octet-stream'],
  ]) {
    assert.deepEqual(plain(M.importTypeOf(name)), { kind, type }, name);
  }
});

test('Mermaid detection and the size limit', () => {
  const { win, doc } = page();
  const code = (text, cls) => {
    const c = doc.createElement('code');
    if (cls) c.className = cls;
    c.textContent = text;
    return c;
  };
  for (const [text, cls, want] of [
    ['graph TD\nA-->B', '', true],
    ['---\ntitle: x\n---\nsequenceDiagram\nA->>B: hi', '', true],
    ['stateDiagram-v2\n[*] --> A', '', true],
    ['anything', 'language-mermaid', true],
    ['let graph = 1', '', false],
    ['   ', 'language-mermaid', false],
    [`pie\n${'x'.repeat(49996)}`, '', true],
    [`pie\n${'x'.repeat(49997)}`, '', false],
  ]) {
    assert.equal(win.QuonMermaid.isDiagram(code(text, cls)), want, `${text.slice(0, 20)} (${text.length})`);
  }
});
