'use strict';
// The note invitation and share-response popups in jsdom with a fake host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const calls = (host, cmd) => plain(host.calls.filter((c) => c.cmd === cmd).map((c) => c.args));

async function open(file, globals, opts = {}) {
  const host = createHost(createBus(), opts.host);
  const wnd = { closed: 0 };
  if (!opts.noWindowApi) host.window = { getCurrentWindow: () => ({ close: () => { wnd.closed += 1; return Promise.resolve(); } }) };
  const frames = [];
  const fetches = [];
  const page = openPage(file, {
    host,
    before: (w) => {
      Object.assign(w, globals);
      w.localStorage.setItem('lang', opts.lang || 'zh-CN');
      w.requestAnimationFrame = (fn) => frames.push(fn);
      w.fetch = (url, init) => {
        fetches.push({ url, init: plain(init) });
        return opts.fetchFails ? Promise.reject(new Error('offline')) : Promise.resolve({ ok: opts.status ? false : true, status: opts.status || 200 });
      };
    },
  });
  const card = page.doc.getElementById('card');
  card.getBoundingClientRect = () => ({ height: opts.height || 200.2 });
  const runFrames = () => frames.splice(0).forEach((fn) => fn());
  await flush();
  return { ...page, host, wnd, fetches, card, runFrames };
}

const invite = (extra = {}) => ({
  __NOTE_INVITE_DATA__: Object.assign({
    noteId: 'n1', noteTitle: '周报', fromUserDisplay: '小王', shareMemberId: 'm/7', label: 'note-invite-n1',
    token: 'tok', serverUrl: 'http://127.0.0.1:9/', theme: 'light',
  }, extra),
});

test('the invitation shows its data, then reveals itself with the measured height', async () => {
  const p = await open('note-invite-popup.html', invite());
  assert.equal(p.doc.getElementById('lead').textContent, '小王分享了一条笔记给你');
  assert.equal(p.doc.getElementById('noteTitle').textContent, '周报');
  assert.ok(!p.card.classList.contains('revealed'));
  assert.deepEqual(calls(p.host, 'reveal_note_invite_popup'), []);
  p.runFrames();
  assert.deepEqual(calls(p.host, 'reveal_note_invite_popup'), [{ label: 'note-invite-n1', height: 207 }]);
  assert.ok(p.card.classList.contains('revealed'));
  // A second show for the same note replaces the data and reveals again.
  p.win.__applyNoteInviteData({ noteId: 'n1', noteTitle: '', fromUserDisplay: '', label: 'note-invite-n1' });
  assert.equal(p.doc.getElementById('lead').textContent, '某人分享了一条笔记给你');
  assert.equal(p.doc.getElementById('noteTitle').textContent, '(无标题)');
  p.runFrames();
  assert.equal(calls(p.host, 'reveal_note_invite_popup').length, 2);
});

test('accept and decline post to the service when they can, and close whatever happens', async () => {
  const cases = [
    { name: 'accept', button: 'acceptBtn', data: {}, want: 'http://127.0.0.1:9/api/notes/share-members/m%2F7/accept' },
    { name: 'decline', button: 'rejectBtn', data: {}, want: 'http://127.0.0.1:9/api/notes/share-members/m%2F7/reject' },
    { name: 'service error', button: 'acceptBtn', data: {}, opts: { status: 500 }, want: 'http://127.0.0.1:9/api/notes/share-members/m%2F7/accept' },
    { name: 'offline', button: 'rejectBtn', data: {}, opts: { fetchFails: true }, want: 'http://127.0.0.1:9/api/notes/share-members/m%2F7/reject' },
    { name: 'no member id', button: 'acceptBtn', data: { shareMemberId: '' }, want: null },
    { name: 'no token', button: 'acceptBtn', data: { token: '' }, want: null },
    { name: 'no server', button: 'rejectBtn', data: { serverUrl: '' }, want: null },
  ];
  for (const c of cases) {
    const p = await open('note-invite-popup.html', invite(c.data), c.opts);
    p.doc.getElementById(c.button).click();
    assert.ok(p.doc.getElementById('acceptBtn').disabled && p.doc.getElementById('rejectBtn').disabled, c.name);
    await flush();
    if (c.want) {
      assert.equal(p.fetches.length, 1, c.name);
      assert.equal(p.fetches[0].url, c.want, c.name);
      assert.deepEqual(p.fetches[0].init, { method: 'POST', headers: { Authorization: 'Bearer tok', 'Content-Type': 'application/json' } }, c.name);
    } else {
      assert.equal(p.fetches.length, 0, c.name);
    }
    assert.equal(p.wnd.closed, 1, c.name);
  }
});

test('the note title reports the theme, opens the note and closes, even when both calls fail', async () => {
  for (const fail of [false, true]) {
    const p = await open('note-invite-popup.html', invite(), { host: fail ? { failInvoke: true } : {} });
    p.doc.getElementById('noteBtn').click();
    await flush(10);
    const order = plain(p.host.calls.map((c) => c.cmd)).filter((c) => c !== 'reveal_note_invite_popup');
    assert.deepEqual(order.slice(-2), ['note_current_theme', 'open_note_editor']);
    assert.deepEqual(calls(p.host, 'open_note_editor'), [{ noteId: 'n1', theme: 'light' }]);
    assert.equal(p.wnd.closed, 1);
  }
});

test('without the window API the invitation closes through its command', async () => {
  const p = await open('note-invite-popup.html', invite(), { noWindowApi: true });
  p.doc.getElementById('closeBtn').click();
  await flush();
  assert.deepEqual(calls(p.host, 'close_note_invite_popup'), [{ noteId: 'n1' }]);
});

test('the share response reads accepted and everything else as declined', async () => {
  const cases = [
    { status: 'accepted', name: '小李', lead: '小李 接受了你的笔记分享', icon: '✅' },
    { status: 'rejected', name: '小李', lead: '小李 拒绝了你的笔记分享', icon: '🚫' },
    { status: undefined, name: '', lead: '某成员 接受了你的笔记分享', icon: '✅', attr: 'accepted' },
  ];
  for (const c of cases) {
    const data = { noteId: 'n2', noteTitle: '计划', memberName: c.name, status: c.status, label: 'share-resp-s1-x', token: 't', serverUrl: 'u' };
    const p = await open('share-response-popup.html', { __SHARE_RESP_DATA__: data }, { height: 150 });
    assert.equal(p.doc.getElementById('lead').textContent, c.lead);
    assert.equal(p.doc.getElementById('icon').textContent, c.icon);
    assert.equal(p.doc.body.getAttribute('data-status'), c.attr || c.status);
    p.runFrames();
    assert.deepEqual(calls(p.host, 'reveal_share_response_popup'), [{ label: 'share-resp-s1-x', height: 156 }]);
    p.doc.getElementById('viewBtn').click();
    await flush(10);
    assert.deepEqual(calls(p.host, 'open_note_editor'), [{ noteId: 'n2', theme: 'dark' }]);
    assert.equal(p.wnd.closed, 1);
  }
});

test('the popups change language on i18n:changed', async () => {
  const p = await open('share-response-popup.html', { __SHARE_RESP_DATA__: { noteId: 'n', memberName: 'Li', status: 'accepted' } });
  p.win.I18n.set('en-US');
  assert.equal(p.doc.getElementById('lead').textContent, 'Li accepted your note share');
});
