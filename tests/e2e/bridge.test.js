'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const ctx = useProgram();
// The program's standard error reaches the test after the page's answer.
const logged = (re, what) => until(() => re.test(ctx.program.stderr()), { what });

test('a window opened by label shows a page from the asset table', async () => {
  await openPage(ctx.channel, 'main');
  const text = await ctx.channel.eval('main', 'return document.body.textContent');
  assert.match(text, /Apache License/);
  const listed = (await ctx.channel.windows()).find((w) => w.label === 'main');
  assert.equal(listed.url, 'norlet://localhost/lib/licenses/DOMPurify-LICENSE.txt');
  assert.equal(listed.visible, true);
});

test('program commands answer through the bridge with their exact texts', async () => {
  const cases = [
    ["return await __HOST__.core.invoke('get_app_version')", { ok: ['1.2.20', 1002020, 'windows'] }],
    ["return await __HOST__.core.invoke('Pin_log', {})", { error: 'Command Pin_log not found' }],
    ["return await __HOST__.core.invoke('pin_log', {})",
      { error: 'invalid args `msg` for command `pin_log`: command pin_log missing required key msg' }],
    ["return await __HOST__.core.invoke('pin_log', {msg: 'a'})", { ok: null }],
    ['return await __HOST__.app.getVersion()', { ok: '1.2.20' }],
    ["return await __HOST__.window.getCurrentWindow().setTitle('x')",
      { error: 'Command plugin:window|set_title not allowed by ACL' }],
    ["return await __HOST__.globalShortcut.register('Ctrl+K')",
      { error: 'Command plugin:global-shortcut|register not allowed by ACL' }],
    // alert shows a native box and does not wait for it.
    ["return alert('hello')", {}],
    ["return await confirm('sure?')", { error: 'Command plugin:dialog|confirm not allowed by ACL' }],
    ["return await __HOST__.opener.openUrl('file:///etc/passwd')", { error: 'Not allowed to open url file:///etc/passwd' }],
  ];
  for (const [js, want] of cases) {
    const wrapped = `try { return { ok: await (async () => { ${js} })() }; } catch (e) { return { error: e }; }`;
    assert.deepEqual(await ctx.channel.eval('main', wrapped), want, js);
  }
  await logged(/\[pin-js\] a\n/, 'the page log line');
});

test('keys and order of arguments and results survive the text transport', async () => {
  const got = await ctx.channel.eval('main', `
    const seen = [];
    await __HOST__.event.listen('order-check', (e) => seen.push(e.payload));
    await __HOST__.event.emit('order-check', { z: 1, a: 2, m: [3, { y: 4, b: 5 }] });
    for (let i = 0; i < 100 && !seen.length; i++) await new Promise((r) => setTimeout(r, 20));
    return JSON.stringify(seen[0]);`);
  assert.equal(got, '{"z":1,"a":2,"m":[3,{"y":4,"b":5}]}');
  // The test channel hands a returned record over in its own key order.
  const record = await ctx.channel.eval('main', 'return { b: 1, a: 2, c: { z: 1, y: 2 } };');
  assert.deepEqual(Object.keys(record), ['b', 'a', 'c']);
  assert.deepEqual(Object.keys(record.c), ['z', 'y']);
  assert.equal(await ctx.channel.eval('main', "return 'text';"), 'text');
  assert.equal(await ctx.channel.eval('main', 'return undefined;'), null);
});

test('byte arguments are posted as bytes: refusals come back as text, a post without the key gets no answer', async () => {
  const wrapped = (js) => `try { return { ok: await (async () => { ${js} })() }; } catch (e) { return { error: typeof e === 'string' ? e : 'not text: ' + e }; }`;
  const refused = await ctx.channel.eval('main', wrapped("return await __HOST__.core.invoke('read_note_zip', { data: new Uint8Array([1, 2, 3]) });"));
  assert.match(refused.error, /^解压失败: /);
  // A Blob (a chosen File) is read into the posted call the same way.
  const blob = await ctx.channel.eval('main', wrapped("return await __HOST__.core.invoke('read_note_zip', { data: new Blob([new Uint8Array([1, 2, 3])]) });"));
  assert.match(blob.error, /^解压失败: /);
  const missing = await ctx.channel.eval('main', wrapped("return await __HOST__.core.invoke('pin_log', { msg: new Uint8Array([1]) });"));
  assert.deepEqual(missing, { error: 'invalid args `msg` for command `pin_log`: invalid type: sequence, expected a string' });
  // The page's own scripts do not hold the key: their post is dropped.
  const forged = await ctx.channel.eval('main', `const head = new TextEncoder().encode(JSON.stringify({ cmd: 'get_app_version', args: {}, key: 'x', token: 'y', byteArgs: [['data', 1]] }));
    const body = new Uint8Array(5 + head.length); new DataView(body.buffer).setUint32(0, head.length, true); body.set(head, 4);
    try { const r = await fetch('/__norlet_call', { method: 'POST', body }); return 'answered ' + r.status; } catch (e) { return 'no answer'; }`);
  assert.equal(forged, 'no answer');
  await logged(/\[bridge\] posted call without the invoke key dropped/, 'the dropped post logged');
  // Bodies the web view cannot hand over as bytes (a Blob, a form with a
  // file) are dropped unread, and the program goes on answering.
  for (const body of ['new Blob([new Uint8Array([1, 2, 3])])', "(() => { const f = new FormData(); f.append('file', new Blob(['x']), 'x'); return f; })()"]) {
    const dropped = await ctx.channel.eval('main', `try { const r = await fetch('/__norlet_call', { method: 'POST', body: ${body} }); return 'answered ' + r.status; } catch (e) { return 'no answer'; }`);
    assert.equal(dropped, 'no answer', body);
  }
  assert.ok(Array.isArray(await ctx.channel.eval('main', "return await __HOST__.core.invoke('get_app_version');")));
});

test('a call longer than one posted part arrives whole, as bytes and as a file, and answers its bytes whole', async () => {
  // A stored zip of 9 MiB built in the page: the body goes out in parts.
  const got = await ctx.channel.eval('main', `
    const photo = new Uint8Array(9 * 1024 * 1024 + 5);
    for (let i = 0, x = 7; i < photo.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; photo[i] = x & 0xff; }
    const table = Array.from({ length: 256 }, (_, n) => { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; return c >>> 0; });
    const crc = (b) => { let c = 0xFFFFFFFF; for (let i = 0; i < b.length; i++) c = table[(c ^ b[i]) & 0xff] ^ (c >>> 8); return (c ^ 0xFFFFFFFF) >>> 0; };
    const entries = [['n.md', new TextEncoder().encode('# n')], ['assets/p.bin', photo]];
    const out = [];
    const central = [];
    let at = 0;
    const le = (v, n) => Array.from({ length: n }, (_, i) => (v / 2 ** (8 * i)) & 0xff);
    for (const [name, data] of entries) {
      const n = new TextEncoder().encode(name);
      const fields = [...le(20, 2), ...le(0, 2), ...le(0, 2), ...le(0, 4), ...le(crc(data), 4), ...le(data.length, 4), ...le(data.length, 4), ...le(n.length, 2)];
      out.push(new Uint8Array([...le(0x04034b50, 4), ...fields, ...le(0, 2), ...n]), data);
      central.push(new Uint8Array([...le(0x02014b50, 4), ...le(20, 2), ...fields, ...le(0, 2), ...le(0, 2), ...le(0, 2), ...le(0, 2), ...le(0, 4), ...le(at, 4), ...n]));
      at += 30 + n.length + data.length;
    }
    const size = central.reduce((s, c) => s + c.length, 0);
    const zip = new Uint8Array(await new Blob([...out, ...central, new Uint8Array([...le(0x06054b50, 4), 0, 0, 0, 0, ...le(2, 2), ...le(2, 2), ...le(size, 4), ...le(at, 4), 0, 0])]).arrayBuffer());
    const same = (a) => a.length === photo.length && a.every((v, i) => v === photo[i]);
    const bytes = await __HOST__.core.invoke('read_note_zip', { data: zip });
    const file = await __HOST__.core.invoke('read_note_zip', { data: new File([zip], 'p.zip') }, { bytesAs: 'blob' });
    return { md: [bytes.md_content, file.md_content], bytes: same(bytes.files[0].data),
      file: file.files[0].data instanceof Blob && same(new Uint8Array(await file.files[0].data.arrayBuffer())) };`);
  assert.deepEqual(got, { md: ['# n', '# n'], bytes: true, file: true });
});

test('a missing asset answers 500 with its path', async () => {
  const got = await ctx.channel.eval('main',
    "const r = await fetch('/nothing/here.js?v=1'); return [r.status, await r.text()];");
  assert.deepEqual(got, [500, 'asset not found: nothing/here.js']);
});

test('an iframe gets no bridge and its calls are dropped', async () => {
  const got = await ctx.channel.eval('main', `
    const frame = document.createElement('iframe');
    frame.src = '/lib/licenses/DOMPurify-LICENSE.txt';
    document.body.appendChild(frame);
    await new Promise((r) => frame.addEventListener('load', r, { once: true }));
    const w = frame.contentWindow;
    const forged = JSON.stringify({ cmd: 'get_app_version', args: {}, key: 'guess', token: 'guess' });
    const answer = w.webkit.messageHandlers.norlet.postMessage(forged).then((v) => 'answered ' + v, (e) => 'rejected');
    const timeout = new Promise((r) => setTimeout(() => r('no answer'), 500));
    return [typeof w.__HOST__, await Promise.race([answer, timeout])];`);
  assert.equal(got[0], 'undefined');
  // No answer envelope comes back: WebKit settles a dropped reply with nothing.
  assert.ok(['answered undefined', 'no answer'].includes(got[1]), got[1]);
  await logged(/\[bridge\] call get_app_version with a wrong invoke key dropped/, 'the dropped call logged');
});

test('a navigation to another origin is refused', async () => {
  await ctx.channel.eval('main', "location.href = 'http://127.0.0.1:65000/elsewhere'; return null;");
  await until(() => ctx.program.stderr().includes('navigation refused in main: http://127.0.0.1:65000/elsewhere'),
    { what: 'refusal logged' });
  const listed = (await ctx.channel.windows()).find((w) => w.label === 'main');
  assert.equal(listed.url, 'norlet://localhost/lib/licenses/DOMPurify-LICENSE.txt');
  assert.equal(await ctx.channel.eval('main', 'return location.origin'), 'norlet://localhost');
});

test('a script still waiting when its page loads a new document answers with an error', async () => {
  // The page's own reload replaces the document the script waits in; the
  // answer comes then (not at the channel's 30 s bound), so a caller polling
  // across a navigation can ask the new page.
  await openPage(ctx.channel, 'navigating');
  await assert.rejects(ctx.channel.eval('navigating', 'setTimeout(() => location.reload(), 50); await new Promise(() => {});'),
    /navigated before the script answered/);
  await until(async () => {
    try { return await ctx.channel.eval('navigating', "return document.readyState === 'complete'"); } catch (_) { return false; }
  }, { what: 'the reloaded page' });
});

test('a double press on a drag region toggles maximize; other marks do nothing', async () => {
  const got = await ctx.channel.eval('main', `
    const win = __HOST__.window.getCurrentWindow();
    const press = (value, detail) => {
      const el = document.createElement('div');
      if (value !== null) el.setAttribute('data-norlet-drag-region', value);
      document.body.appendChild(el);
      el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
    };
    const settle = () => new Promise((r) => setTimeout(r, 200));
    press('false', 2); await settle();
    const afterFalse = await win.isMaximized();
    press(null, 2); await settle();
    const afterUnmarked = await win.isMaximized();
    press('', 2); await settle();
    const afterMarked = await win.isMaximized();
    press('', 2); await settle();
    return [afterFalse, afterUnmarked, afterMarked, await win.isMaximized()];`);
  assert.deepEqual(got, [false, false, true, false]);
});

test('a screenshot of a window is a PNG file', async () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const file = path.join(ctx.program.home, 'shot.png');
  await ctx.channel.screenshot('main', file);
  const head = fs.readFileSync(file).subarray(0, 8);
  assert.deepEqual([...head], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
});
