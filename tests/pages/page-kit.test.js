'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createBus, createHost, flush } = require('./helpers');

test('escHtml: one escape, safe in content and in quoted attributes', () => {
  const { win } = makeWindow();
  const cases = [
    [null, ''],
    [undefined, ''],
    [0, '0'],
    ['plain', 'plain'],
    [`<a href="x" title='y'>&amp;</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;'],
  ];
  for (const [input, want] of cases) assert.equal(win.PageKit.escHtml(input), want, String(input));
  const div = win.document.createElement('div');
  div.innerHTML = `<span title='${win.PageKit.escHtml(`'><img src=x>`)}'></span>`;
  assert.equal(div.querySelectorAll('img').length, 0);
});

test('errorText: the text of any rejection, else the fallback', () => {
  const { win } = makeWindow();
  const cases = [
    ['zip 里没有找到 .md 笔记正文', 'zip 里没有找到 .md 笔记正文'],
    [new Error('导入失败: 413'), '导入失败: 413'],
    [new win.Error('from the page'), 'from the page'],
    [{ message: 'plain object' }, 'plain object'],
    ['', 'fallback'],
    ['  ', 'fallback'],
    [new Error(''), 'fallback'],
    [null, 'fallback'],
    [undefined, 'fallback'],
    [{ code: 7 }, 'fallback'],
    [42, 'fallback'],
  ];
  for (const [input, want] of cases) assert.equal(win.PageKit.errorText(input, 'fallback'), want, String(input));
  assert.equal(win.PageKit.errorText(null), '');
});

test('injectStyle adds a sheet once, found again by id', () => {
  const { win, doc } = makeWindow();
  const first = win.PageKit.injectStyle('demo-styles', '.a{color:red}');
  const again = win.PageKit.injectStyle('demo-styles', '.b{color:blue}');
  assert.equal(first, again);
  assert.equal(doc.querySelectorAll('#demo-styles').length, 1);
  assert.equal(doc.getElementById('demo-styles').textContent, '.a{color:red}');
});

test('the host guard: no bridge, a failing bridge and a working one', async () => {
  const bare = makeWindow().win.PageKit;
  assert.equal(bare.hasBridge(), false);
  await assert.rejects(bare.invoke('x'));
  assert.equal(await bare.listen('e', () => {}), null);
  bare.send('x');
  bare.emit('e', 1);

  for (const opts of [{ failInvoke: true, failEmit: true, failListen: true }, { throwInvoke: true }]) {
    const kit = makeWindow({ host: createHost(null, opts) }).win.PageKit;
    await assert.rejects(kit.invoke('x'));
    kit.send('x');
    kit.emit('e', 1);
    await flush();
  }
  assert.equal(await makeWindow({ host: createHost(null, { failListen: true }) }).win.PageKit.listen('e', () => {}), null);

  const bus = createBus();
  const host = createHost(bus, { results: { echo: (a) => a.v } });
  const kit = makeWindow({ host }).win.PageKit;
  assert.equal(await kit.invoke('echo', { v: 7 }), 7);
  const heard = [];
  assert.equal(typeof (await kit.listen('ping', (e) => heard.push(kit.payloadOf(e)))), 'function');
  kit.emit('ping', { n: 1 });
  assert.deepEqual(heard, [{ n: 1 }]);
  assert.equal(kit.payloadOf(5), 5, 'a relayed bare value is its own payload');
});

test('storage reads as empty and skips writes when the page has none', () => {
  const { win } = makeWindow({ before(w) { Object.defineProperty(w, 'localStorage', { get() { throw new Error('denied'); } }); } });
  const { storage } = win.PageKit;
  storage.set('k', 1);
  storage.remove('k');
  assert.equal(storage.get('k'), null);
  const ok = makeWindow().win.PageKit.storage;
  ok.set('k', 12);
  assert.equal(ok.get('k'), '12');
});
