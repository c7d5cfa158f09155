'use strict';
// The note editor's change signature (run on every keystroke) and
// htmlToMarkdown on a body of 5,000 paragraphs and 50 attachment cards, each
// per call and as a ratio to reading innerHTML of the same body in the same run.
const path = require('node:path');
const { makeWindow } = require(path.join(__dirname, '..', '..', 'tests', 'pages', 'helpers.js'));

const PARAGRAPHS = 5000;
const CARDS = 50;
const RUNS = 7;

const page = makeWindow({
  scripts: ['js/i18n/common.js', 'js/i18n/notes.js', 'js/i18n.js', 'lib/purify.min.js', 'js/mermaid-renderer.js',
    'js/note-markdown.js', 'js/note-editor/editor-model.js'],
});
const { doc, win } = page;

const content = doc.createElement('div');
const images = doc.createElement('div');
const files = doc.createElement('div');
const audio = doc.createElement('div');
let html = '';
for (let i = 0; i < PARAGRAPHS; i++) {
  html += i % 10 === 0 ? `<h2>Section ${i}</h2>` : `<p>Paragraph ${i} with <b>bold</b>, <em>italic</em> and <a href="https://e.org/${i}">a link</a>.</p>`;
}
content.innerHTML = html;
for (let i = 0; i < CARDS; i++) {
  const target = i % 3 === 0 ? images : i % 3 === 1 ? files : audio;
  target.insertAdjacentHTML('beforeend', `<figure class="ne-att-card" data-kind="${['image', 'file', 'audio'][i % 3]}" data-att-id="att-${i}">`
    + `<img src="https://signed/${i}"><figcaption class="ne-att-name">file-${i}.png</figcaption><span class="ne-att-del">×</span></figure>`);
}
doc.body.append(content, images, files, audio);
const sections = [images, files, audio];

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (fn) => {
  const out = [];
  for (let r = 0; r < RUNS; r++) {
    const t0 = process.hrtime.bigint();
    fn();
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return median(out);
};

let sink = 0;
const base = time(() => { sink += content.innerHTML.length; });
const signature = time(() => { sink += win.NoteEditorModel.signature(content, sections).length; });
const markdown = time(() => { sink += win.NoteMarkdown.htmlToMarkdown(content).length; });

console.log(`[bench-pages] body: ${PARAGRAPHS} paragraphs, ${CARDS} cards (${content.innerHTML.length} characters); median of ${RUNS}`);
console.log(`[bench-pages] innerHTML read:  ${base.toFixed(2)} ms per call`);
console.log(`[bench-pages] change signature: ${signature.toFixed(2)} ms per call (${(signature / base).toFixed(1)}x innerHTML)`);
console.log(`[bench-pages] htmlToMarkdown:   ${markdown.toFixed(2)} ms per call (${(markdown / base).toFixed(1)}x innerHTML)`);
if (!sink) process.exitCode = 1;
