'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, flush, key, rect } = require('./helpers');

function page(scripts, opts = {}) {
  return makeWindow(Object.assign({ scripts }, opts));
}

test('toast lifetime per kind, one toast at a time', () => {
  const { win, doc, clock } = page(['js/toast.js']);
  const table = [
    [['a', 'warn'], 2000],
    [['b', 'error', 0], 2500],
    [['c', 'success'], 1500],
    [['d', { type: 'odd' }], 1500],
    [['e', { type: 'info', duration: 700 }], 700],
  ];
  for (const [args, ms] of table) {
    const el = win.ZToast.show(...args);
    assert.equal(doc.querySelectorAll('.ztoast').length, 1);
    clock.tick(ms - 1);
    assert.equal(el.classList.contains('ztoast-leave'), false, args[0]);
    clock.tick(1);
    assert.ok(el.classList.contains('ztoast-leave'), args[0]);
    clock.tick(200);
    assert.equal(el.isConnected, false, args[0]);
  }
  win.ZToast.show('first');
  const second = win.ZToast.error('second');
  assert.deepEqual([...doc.querySelectorAll('.ztoast')], [second]);
  assert.ok(second.classList.contains('ztoast-error'));
  assert.equal(typeof win.toast, 'function');
  // Text goes in as text.
  const x = win.ZToast.show('<img src=x onerror=1>');
  assert.equal(x.querySelector('img'), null);
  assert.equal(x.querySelector('.ztoast-msg').textContent, '<img src=x onerror=1>');
});

test('toast placement: anchor above or below, position code, open modal card, else top centre', () => {
  const { win, doc } = page(['js/toast.js']);
  win.innerWidth = 800;
  win.innerHeight = 600;
  const proto = win.HTMLElement.prototype;
  const orig = proto.getBoundingClientRect;
  proto.getBoundingClientRect = function () {
    if (this.classList && this.classList.contains('ztoast')) return { left: 0, top: 0, width: 200, height: 44, right: 200, bottom: 44 };
    return orig.call(this);
  };
  const anchor = doc.createElement('button');
  doc.body.appendChild(anchor);
  rect(anchor, { left: 300, top: 200, width: 100, height: 30 });
  let t = win.ZToast.show('x', { anchor });
  assert.equal(t.style.left, '250px');
  assert.equal(t.style.top, '148px');
  rect(anchor, { left: 0, top: 10, width: 40, height: 20 });
  t = win.ZToast.show('x', { anchor });
  assert.equal(t.style.left, '8px', 'kept 8px inside the left edge');
  assert.equal(t.style.top, '38px', 'below the anchor when above would leave the window');

  t = win.ZToast.show('x', { position: 'br' });
  assert.ok(t.classList.contains('ztoast-pos-br'));

  const modal = doc.createElement('div');
  modal.className = 'ps-modal-card';
  doc.body.appendChild(modal);
  rect(modal, { left: 240, top: 100, width: 320, height: 200 });
  t = win.ZToast.show('x');
  assert.equal(t.style.left, '300px');
  assert.equal(t.style.top, '116px');
  modal.remove();

  win.ZDialog = undefined;
  page(['js/dialog.js']); // loads fine on its own
  const d = page(['js/toast.js', 'js/dialog.js']);
  d.win.ZDialog.confirm({ message: 'm' });
  const card = d.doc.querySelector('.zdlg');
  rect(card, { left: 200, top: 100, width: 340, height: 160 });
  t = d.win.ZToast.show('over dialog');
  assert.ok(t.classList.contains('ztoast-pos-tc'), 'a dialog card is not taken for a modal');
});

test('Toast and PanelShared forward to ZToast and degrade without it', async () => {
  const both = page(['js/toast.js', 'js/ui-toast.js', 'js/panels-shared.js']);
  const t = both.win.Toast.warn('w');
  assert.ok(t.classList.contains('ztoast-warn'));
  const p = both.win.PanelShared.toast('p', '', 0);
  assert.ok(p.classList.contains('ztoast-info'));
  assert.equal(both.win.PanelShared.escHtml('<a href="x">&</a>'), '&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;');
  assert.equal(both.win.PanelShared.escHtml(null), '');

  const alone = page(['js/ui-toast.js', 'js/panels-shared.js']);
  const warnings = [];
  alone.win.console.warn = (...a) => warnings.push(a.join(' '));
  assert.equal(alone.win.Toast.show('x'), undefined);
  assert.equal(alone.win.PanelShared.toast('x'), undefined);
  assert.ok(warnings[0].includes('[ui-toast] ZToast 未加载,请检查 HTML 是否引入 toast.js'));
  alone.win.confirm = (text) => { warnings.push('confirm:' + text); return true; };
  assert.equal(await alone.win.PanelShared.confirm({ title: 'T', message: 'M' }), true);
  assert.ok(warnings.includes('confirm:T\nM'));
  // The program's web view answers confirm with a promise; a refused one is a no.
  const answers = [
    [() => Promise.reject(new Error('dialog.confirm not allowed')), false],
    [() => Promise.resolve(true), true],
    [() => Promise.resolve(false), false],
    [() => false, false],
    [() => { throw new Error('blocked'); }, false],
  ];
  for (const [confirm, want] of answers) {
    alone.win.confirm = confirm;
    assert.equal(await alone.win.PanelShared.confirm({ message: 'M' }), want, String(confirm));
  }
  await flush();
  assert.ok(alone.doc.getElementById('panel-shared-styles'));
});

test('confirm: buttons, keys, mask, danger, setMessage and escaping', async () => {
  const { win, doc } = page(['js/dialog.js']);
  const Z = win.ZDialog;

  let p = Z.confirm({ title: '<b>T</b>', message: 'line & <i>x</i>' });
  assert.equal(doc.querySelector('.zdlg h3').textContent, '<b>T</b>');
  assert.equal(doc.querySelector('[data-zdlg-msg]').textContent, 'line & <i>x</i>');
  assert.equal(doc.querySelector('[data-ok]').textContent, '确定');
  assert.equal(doc.querySelector('[data-cancel]').textContent, '取消');
  p.setMessage('changed');
  assert.equal(doc.querySelector('[data-zdlg-msg]').textContent, 'changed');
  const enter = key(win, doc, 'Enter');
  assert.equal(enter.defaultPrevented, true);
  assert.equal(await p, true);
  assert.equal(doc.querySelector('.zdlg-mask'), null);
  p.setMessage('after'); // no effect, no throw

  p = Z.confirm({ message: 'm' });
  doc.querySelector('.zdlg').click(); // inside the card: not a mask click
  doc.querySelector('.zdlg-mask').click();
  assert.equal(await p, false);

  p = Z.confirm({ message: 'm', danger: true });
  assert.ok(doc.querySelector('[data-ok]').classList.contains('zdlg-btn-danger'));
  doc.querySelector('.zdlg-mask').click();
  assert.ok(doc.querySelector('.zdlg-mask'), 'a danger confirm ignores the mask');
  key(win, doc, 'Escape');
  assert.equal(await p, false);

  p = Z.confirm({ message: 'm' });
  doc.querySelector('[data-ok]').click();
  assert.equal(await p, true);
});

test('a new dialog replaces the open one and settles its promise as dismissed', async () => {
  const { win, doc } = page(['js/dialog.js']);
  const first = win.ZDialog.confirm({ message: 'one' });
  const second = win.ZDialog.confirm({ message: 'two' });
  assert.equal(doc.querySelectorAll('.zdlg-mask').length, 1);
  assert.equal(await first, false);
  key(win, doc, 'Enter');
  assert.equal(await second, true);

  const inf = win.ZDialog.info({ message: 'x' });
  win.ZDialog.confirm({ message: 'y' });
  assert.equal(await inf, undefined);
});

test('form: submit results, promise waits, exceptions, cancel', async () => {
  const { win, doc } = page(['js/dialog.js']);
  const errors = [];
  win.console.error = (...a) => errors.push(a[0]);
  let resolveSubmit;
  let cancelled = 0;
  win.ZDialog.form({
    title: 'T', subtitle: 'S', content: '<input name="n">',
    onSubmit: () => new Promise((r) => { resolveSubmit = r; }),
    onCancel: () => cancelled++,
  });
  assert.ok(doc.querySelector('.zdlg-body input[name=n]'));
  assert.equal(doc.querySelector('.zdlg-titles p').textContent, 'S');
  doc.querySelector('[data-ok]').click();
  assert.equal(doc.querySelector('[data-ok]').disabled, true);
  assert.equal(doc.querySelector('.zdlg').getAttribute('aria-busy'), 'true');
  doc.querySelector('[data-cancel]').click();
  key(win, doc, 'Escape');
  assert.ok(doc.querySelector('.zdlg-mask'), 'cancel does nothing while submitting');
  resolveSubmit(false);
  await flush();
  assert.ok(doc.querySelector('.zdlg-mask'), 'false keeps it open');
  assert.equal(doc.querySelector('[data-ok]').disabled, false);
  assert.equal(doc.querySelector('.zdlg').getAttribute('aria-busy'), 'false');
  key(win, doc, 'Enter');
  assert.ok(doc.querySelector('.zdlg-mask'), 'Enter does nothing in a form');
  key(win, doc, 'Escape');
  assert.equal(doc.querySelector('.zdlg-mask'), null);
  assert.equal(cancelled, 1);

  win.ZDialog.form({ onSubmit: () => { throw new Error('boom'); } });
  doc.querySelector('[data-ok]').click();
  assert.ok(doc.querySelector('.zdlg-mask'));
  assert.equal(errors[0], '[ZDialog] form submit failed:');
  doc.querySelector('.zdlg-mask').click();
  assert.ok(doc.querySelector('.zdlg-mask'), 'mask click does nothing');
  const h = win.ZDialog.form({ onSubmit: () => 'ok', onCancel: () => cancelled++ });
  doc.querySelector('[data-ok]').click();
  assert.equal(doc.querySelector('.zdlg-mask'), null);
  const h2 = win.ZDialog.form({ onCancel: () => cancelled++ });
  h2.close();
  assert.equal(doc.querySelector('.zdlg-mask'), null);
  assert.equal(cancelled, 1, 'close() does not call onCancel');
  assert.ok(h);
});

test('info: message, sections, body HTML cleaned with or without DOMPurify', async () => {
  const dirty = '<h2>Terms</h2><p onclick="x()">ok</p><img src=x onerror="alert(1)"><script>alert(2)</script>';
  for (const scripts of [['purify', 'js/dialog.js'], ['js/dialog.js']]) {
    const { win, doc } = page(scripts);
    const p = win.ZDialog.info({ title: 'About', version: '1.2', date: '2026-01-01', bodyHtml: dirty });
    const body = doc.querySelector('.zdlg-body');
    assert.equal(body.querySelector('h2').textContent, 'Terms');
    assert.equal(body.querySelector('script'), null);
    assert.equal(body.querySelector('[onclick]'), null);
    assert.equal(body.querySelector('[onerror]'), null);
    assert.equal(doc.querySelector('.zdlg-ver').textContent, '1.2');
    assert.equal(doc.querySelector('[data-close]').textContent, '知道了');
    key(win, doc, 'Enter');
    assert.equal(await p, undefined);
  }
  const { win, doc } = page(['js/dialog.js']);
  win.ZDialog.info({ sections: [{ label: 'New', items: ['<b>a</b>', 'b'] }, { label: 'Empty', items: [] }] });
  assert.equal(doc.querySelectorAll('.zdlg-body section').length, 1);
  assert.equal(doc.querySelector('.zdlg-body li').textContent, '<b>a</b>');
  const p = win.ZDialog.info({ message: 'a\n<b>b</b>' });
  assert.equal(doc.querySelectorAll('.zdlg-body br').length, 1);
  assert.equal(doc.querySelector('.zdlg-body b'), null);
  doc.querySelector('.zdlg-mask').click();
  await p;
});

test('mdToHtml: headings, lists, rules, inline marks, and escaping', () => {
  const { win } = page(['js/dialog.js']);
  const md = win.ZDialog.mdToHtml;
  const table = [
    ['', ''],
    ['# Title\n- word\n1. word', '<h1>Title</h1>\n<ul><li>word</li></ul>\n<ol><li>word</li></ol>'],
    ['a\r\nb\n\nc', '<p>a<br>b</p>\n<p>c</p>'],
    ['---', '<hr>'],
    ['**b** and __c__ `d` *e* **f*', '<p><strong>b</strong> and <strong>c</strong> <code>d</code> <em>e</em> **f*</p>'],
    ['<script>x</script> & "q"', '<p>&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;</p>'],
    ['- a\ntext', '<ul><li>a</li></ul>\n<p>text</p>'],
    ['####### seven', '<p>####### seven</p>'],
    ['[link](http://x) ![i](y)', '<p>[link](http://x) ![i](y)</p>'],
  ];
  for (const [input, want] of table) assert.equal(md(input), want, JSON.stringify(input));
});

test('ZEmpty: markup, escaping, fallback drawing, compact and the bound action', () => {
  const { win, doc } = page(['js/empty-state.js']);
  const Z = win.ZEmpty;
  assert.deepEqual([...Z.illustrations], ['anniversary', 'note', 'todo', 'team', 'course', 'archive', 'search', 'message']);
  const box = doc.createElement('div');
  doc.body.appendChild(box);
  for (const name of Z.illustrations) {
    box.innerHTML = Z.html({ illustration: name, title: 't' });
    assert.ok(box.querySelector('.zempty-illu svg[viewBox="0 0 220 180"]'), name);
    assert.ok(box.querySelectorAll('svg line').length === 8, name + ' has eight rays');
  }
  box.innerHTML = Z.html({ illustration: 'nope', title: '<b>x</b>', subtitle: 's', compact: true });
  assert.equal(box.querySelectorAll('svg circle').length, 3);
  assert.equal(box.querySelector('.zempty-title').textContent, '<b>x</b>');
  assert.ok(box.querySelector('.zempty').classList.contains('zempty-compact'));
  assert.equal(box.querySelector('.zempty-cta'), null);
  let clicks = 0;
  Z.render(box, { title: 'x', cta: { label: 'Add', onClick: () => clicks++ } });
  box.querySelector('button.zempty-cta').click();
  assert.equal(clicks, 1);
  const warnings = [];
  win.console.warn = (m) => warnings.push(m);
  Z.render(null, {});
  assert.deepEqual(warnings, ['[ZEmpty] container is null']);
});

// A fill is "color-mix(in srgb, X <p>, transparent)": its opacity is p, with
// the custom properties of the theme sheet and the dialog's own rules put in.
test('the dialog card on a transparent window is at least as opaque as the theme\'s dialog fill', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const { SRC } = require('./helpers');
  const { win, doc } = page(['js/dialog.js']);
  win.ZDialog.confirm({ message: 'm' });
  const css = [...doc.querySelectorAll('style')].map((s) => s.textContent).join('\n');
  const rule = /\[data-transparent-window="1"\] \.zdlg,[^{]*\{([^}]*)\}/.exec(css)[1];
  const theme = fs.readFileSync(path.join(SRC, 'css', 'pc-theme-system.css'), 'utf8');
  const vars = {};
  for (const m of theme.matchAll(/(--pc-[\w-]+):\s*([^;]+);/g)) vars[m[1]] ??= m[2].trim();
  const opacity = (value) => {
    let v = value.trim();
    for (let i = 0; i < 5; i++) v = v.replace(/var\((--[\w-]+)(?:,([^()]*(?:\([^()]*\))?[^()]*))?\)/g, (_, name, fb) => vars[name] || (fb || '').trim());
    v = v.replace(/var\(--widget-bg-strength, 80%\)/g, '80%');
    const mix = /\s(calc\(.*\)|[\d.]+%)\s*,\s*transparent\)\s*$/.exec(v);
    assert.ok(mix, v);
    const expr = mix[1].replace(/calc|%/g, '').replace(/\(|\)/g, '');
    return Function(`return ${expr}`)() / 100;
  };
  const card = opacity(/background:([^;]+);/.exec(rule)[1]);
  assert.ok(card >= 0.85, `the card lets ${Math.round((1 - card) * 100)} % of the page through`);
});
