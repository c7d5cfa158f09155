'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createHost, flush, key } = require('./helpers');

// The result page with a text; `segmenter: false` takes Intl.Segmenter away.
async function resultPage(text, { segmenter = true, copyFails = false, lang = 'zh-CN' } = {}) {
  let closed = 0;
  const host = createHost(null, {
    results: { copy_screenshot_ocr_text: () => (copyFails ? Promise.reject(new Error('open clipboard')) : null) },
  });
  host.window = { getCurrentWindow: () => ({ close: async () => { closed++; } }) };
  const toasts = [];
  const w = openPage('screenshot-ocr-result.html', {
    storage: { lang },
    host,
    before(win) {
      win.__SCREENSHOT_OCR_TEXT__ = text;
      win.console.error = () => {};
      if (!segmenter) Object.defineProperty(win.Intl, 'Segmenter', { value: undefined, configurable: true });
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  for (const kind of ['success', 'error', 'warn']) w.win.ZToast[kind] = (msg) => toasts.push({ kind, msg });
  const $ = (id) => w.doc.getElementById(id);
  const tokens = () => [...w.doc.querySelectorAll('.ocr-token')];
  const tokenTexts = () => tokens().map((el) => el.textContent);
  const pick = (...texts) => {
    for (const t of texts) tokens().find((el) => el.textContent === t && !el.classList.contains('is-selected')).click();
  };
  const copies = () => host.calls.filter((c) => c.cmd === 'copy_screenshot_ocr_text').map((c) => c.args.value);
  return Object.assign(w, { $, host, toasts, tokens, tokenTexts, pick, copies, closed: () => closed });
}

test('lines are split into words and single CJK characters, with UTF-16 offsets, with and without Intl.Segmenter', async () => {
  for (const segmenter of [true, false]) {
    const page = await resultPage('Hello, world\r\n\r\n你好 😀 x_1', { segmenter });
    const lines = page.doc.querySelectorAll('.ocr-line');
    assert.equal(lines.length, 3);
    assert.equal(lines[1].querySelectorAll('.ocr-token').length, 0, 'an empty line has no token');
    assert.equal(lines[1].querySelector('br') !== null, true);
    const texts = page.tokenTexts();
    assert.deepEqual(texts.slice(0, 3), ['Hello', ',', 'world']);
    // The segmenter reads 你好 as one word; the fallback gives one token per character.
    assert.deepEqual(texts.slice(3), segmenter ? ['你好', '😀', 'x_1'] : ['你', '好', '😀', 'x_1']);
    const emoji = page.tokens().find((el) => el.textContent === '😀');
    // "Hello, world\n\n你好 " is 17 code units; the emoji takes two.
    assert.deepEqual([emoji.dataset.start, emoji.dataset.end, emoji.dataset.line], ['17', '19', '2']);
    assert.equal(emoji.getAttribute('role'), 'option');
    assert.equal(emoji.getAttribute('aria-selected'), 'false');
  }
});

test('picked tokens are joined by the source gaps, a space between ASCII words, LF across lines, nothing when touching', async () => {
  const cases = [
    { text: 'alpha beta', pick: ['alpha', 'beta'], want: 'alpha beta' },
    { text: 'alpha,beta', pick: ['alpha', 'beta'], want: 'alpha beta' },
    { text: 'one two,\nthree', pick: ['two', 'three'], want: 'two\nthree' },
    { text: 'a\tb', pick: ['a', 'b'], want: 'a\tb' },
    { text: '你好', pick: ['你', '好'], want: '你好', segmenter: false },
    { text: '价格:12', pick: ['价', '12'], want: '价12', segmenter: false },
  ];
  for (const c of cases) {
    const page = await resultPage(c.text, { segmenter: c.segmenter !== false });
    page.pick(...c.pick);
    assert.equal(page.win.ScreenshotOcrResult.pickedText(), c.want, c.text);
  }
});

test('the copy button follows the picks and copies the trimmed text; nothing picked warns without a native call', async () => {
  const page = await resultPage('alpha beta gamma');
  assert.equal(page.$('copyBtn').disabled, true);
  assert.equal(page.$('selectionCount').textContent, '已选择 0 项');
  await page.win.ScreenshotOcrResult.copy();
  assert.deepEqual(page.copies(), []);
  assert.deepEqual(page.toasts, [{ kind: 'warn', msg: '请先选择要复制的文字' }]);

  page.pick('alpha', 'gamma');
  assert.equal(page.$('copyBtn').disabled, false);
  assert.equal(page.$('selectionCount').textContent, '已选择 2 项');
  page.$('copyBtn').click();
  await flush();
  assert.deepEqual(page.copies(), ['alpha gamma']);
  assert.deepEqual(page.toasts.at(-1), { kind: 'success', msg: '已复制所选文字' });
  assert.equal(page.tokens().filter((el) => el.classList.contains('is-selected')).length, 2, 'picks stay after a copy');

  page.$('selectAllBtn').click();
  assert.equal(page.$('selectionCount').textContent, '已选择 3 项');
  page.$('clearBtn').click();
  assert.equal(page.$('copyBtn').disabled, true);
});

test('a rejected copy shows the action-failed toast and leaves the page usable', async () => {
  const page = await resultPage('alpha beta', { copyFails: true, lang: 'en-US' });
  page.pick('beta');
  assert.equal(page.$('selectionCount').textContent, '1 selected');
  page.$('copyBtn').click();
  await flush();
  assert.deepEqual(page.toasts, [{ kind: 'error', msg: 'Action failed. Please try again.' }]);
  assert.equal(page.$('copyBtn').disabled, false);
});

test('the hook replaces the text and its picks; Escape closes the window from anywhere in the page', async () => {
  const page = await resultPage('first');
  page.pick('first');
  page.win.__setScreenshotOcrText('second\rthird');
  assert.deepEqual(page.tokenTexts(), ['second', 'third']);
  assert.equal(page.$('selectionCount').textContent, '已选择 0 项');
  key(page.win, page.$('copyBtn'), 'Escape');
  await flush();
  assert.equal(page.closed(), 1);
  page.$('closeBtn').click();
  await flush();
  assert.equal(page.closed(), 2);
});

test('a drag released over the text picks what it grazed; released outside it stays a selection that the copy takes', async () => {
  for (const { releaseOn, picks } of [{ releaseOn: 'text', picks: ['alpha', 'beta'] }, { releaseOn: 'footer', picks: [] }]) {
    const page = await resultPage('alpha beta gamma');
    const { win, doc } = page;
    const content = page.$('ocrContent');
    const [a, b] = page.tokens();
    const at = (x, buttons) => ({ bubbles: true, clientX: x, clientY: 10, buttons, button: 0 });
    a.dispatchEvent(new win.MouseEvent('pointerdown', at(10, 1)));
    content.dispatchEvent(new win.MouseEvent('pointermove', at(40, 1)));
    const range = doc.createRange();
    range.setStart(a.firstChild, 2);
    range.setEnd(b.firstChild, 1);
    win.getSelection().removeAllRanges();
    win.getSelection().addRange(range);
    const target = releaseOn === 'text' ? b : doc.querySelector('footer.ocr-footer');
    target.dispatchEvent(new win.MouseEvent('pointerup', at(40, 0)));
    await flush(5);
    assert.deepEqual(page.tokens().filter((el) => el.classList.contains('is-selected')).map((el) => el.textContent), picks, releaseOn);
    assert.equal(win.getSelection().isCollapsed, releaseOn === 'text', releaseOn);
    if (releaseOn === 'footer') {
      assert.equal(page.$('selectionCount').textContent, '已连续选择文字');
      page.$('copyBtn').click();
      await flush(5);
      assert.deepEqual(page.copies(), ['pha b']);
    }
  }
});
