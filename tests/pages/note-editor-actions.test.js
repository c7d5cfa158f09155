'use strict';
// The note editor's actions, share panel and comments in jsdom: the reminder
// rules, duplicate, the more menu, team shares, the public link and comments.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, plain, NOTE } = require('./note-editor-fixture');

const capture = (p) => {
  const toasts = [];
  p.app.toast = (m) => toasts.push(['ok', m]);
  p.app.toastError = (m) => toasts.push(['error', m]);
  return toasts;
};
const confirmDialog = async (p, yes = true) => {
  await flush(5);
  p.doc.querySelector(yes ? '.zdlg [data-ok]' : '.zdlg [data-cancel]').click();
  await flush(20);
};
const calls = (p, re) => p.seen.filter((s) => re.test(s.k));

test('reminder: presets, a custom time in the past refused, 90 s ahead is 2 minutes', async () => {
  const p = await open();
  const A = p.win.NoteActions;
  const now = Date.parse('2026-05-01T08:00:00Z');
  const local = (ms) => { const d = new Date(ms - new Date(ms).getTimezoneOffset() * 60000); return d.toISOString().slice(0, 19); };
  for (const [preset, custom, want] of [
    [30, '', { delay_minutes: 30, preset: '30min' }], [1440, '', { delay_minutes: 1440, preset: 'tomorrow' }],
    [null, local(now - 60000), { error: 'notes.reminder.past_time' }], [null, local(now + 90000), { delay_minutes: 2, preset: 'custom' }],
    [null, 'soon', { error: 'notes.reminder.bad_time' }], [null, '', { error: 'notes.reminder.bad_time' }],
  ]) assert.deepEqual(plain(A.reminderBody(preset, custom, now)), want, `${preset} ${custom}`);

  // The dialog stays open on a refused time and sends the chosen preset.
  const toasts = capture(p);
  let posted = null;
  p.seen.length = 0;
  p.app.actions.reminderDialog();
  p.doc.getElementById('ne-rem-custom').value = 'nonsense';
  p.doc.getElementById('ne-rem-custom').dispatchEvent(new p.win.Event('input'));
  p.doc.querySelector('.zdlg [data-ok]').click();
  await flush(10);
  assert.equal(p.doc.getElementById('ne-rem-error').textContent, '时间格式错误');
  assert.ok(p.doc.querySelector('.zdlg'));
  p.doc.querySelector('.ne-rem-preset[data-minutes="60"]').click();
  p.seen.length = 0;
  p.doc.querySelector('.zdlg [data-ok]').click();
  await flush(20);
  posted = calls(p, /^POST \/api\/notes\/n1\/reminders$/);
  assert.deepEqual(posted.map((s) => s.body), [{ delay_minutes: 60, preset: '1h' }]);
  assert.deepEqual(toasts.pop(), ['error', 'Not Found'], 'the fixture has no reminder route: a 404');
  assert.ok(p.doc.querySelector('.zdlg'), 'a failure keeps the dialog');
});

test('reminder success: toast, meta refreshed, the list told', async () => {
  const p = await open({ routes: { 'POST /api/notes/n1/reminders': { id: 'r1' } } });
  const toasts = capture(p);
  p.app.actions.reminderDialog();
  p.doc.querySelector('.zdlg [data-ok]').click();
  await flush(30);
  const sent = p.seen.find((s) => s.k === 'POST /api/notes/n1/reminders');
  assert.deepEqual(sent.body, { delay_minutes: 30, preset: '30min' });
  assert.deepEqual(toasts, [['ok', '已设提醒']]);
  assert.equal(p.doc.querySelector('.zdlg'), null);
  assert.deepEqual(p.calls('notify_note_list_changed').pop(), { noteId: 'n1', action: 'reminder' });
});

test('duplicate: confirmed, the copy opens and joins the open notes', async () => {
  const copy = Object.assign({}, NOTE, { id: 'n2', title: '周报 副本' });
  const p = await open({ routes: { 'POST /api/notes/n1/duplicate': copy, 'GET /api/notes/n2': copy } });
  const toasts = capture(p);
  const done = p.app.actions.duplicate();
  await confirmDialog(p);
  assert.equal(await done, true);
  assert.deepEqual(toasts, [['ok', '已创建副本']]);
  assert.equal(p.app.note.id, 'n2');
  assert.deepEqual(plain(p.app.open.map((o) => o.noteId)), ['n1', 'n2']);
  assert.ok(p.calls('notify_note_list_changed').some((c) => c.noteId === 'n2' && c.action === 'created'));
});

test('the more menu: placement, the items by ownership, pin and delete', async () => {
  const p = await open({ routes: { 'DELETE /api/notes/n1': { ok: true } } });
  const A = p.win.NoteActions;
  const view = { width: 880, height: 720 };
  assert.deepEqual(plain(A.menuPlace({ right: 600, bottom: 40, top: 10 }, 180, 120, view)), { left: 420, top: 44 });
  assert.deepEqual(plain(A.menuPlace({ right: 120, bottom: 40, top: 10 }, 180, 120, view)), { left: 8, top: 44 }, 'kept inside');
  assert.deepEqual(plain(A.menuPlace({ right: 870, bottom: 700, top: 670 }, 180, 120, view)), { left: 690, top: 546 }, 'above when no room below');

  const items = (n) => { p.app.note = Object.assign({}, NOTE, n); return plain(p.app.actions.menuItems().map((i) => i[0])); };
  assert.deepEqual(items({}), ['pin', 'copy_text', 'delete']);
  assert.deepEqual(items({ readonly: true, invite_status: 'accepted', is_owner: false }), ['copy_text', 'hide']);
  p.doc.body.classList.add('ne-narrow');
  assert.deepEqual(items({}), ['pin', 'copy_text', 'share', 'duplicate', 'export', 'delete'], 'hidden buttons move into the menu');
  p.doc.body.classList.remove('ne-narrow');

  p.app.note = Object.assign({}, NOTE);
  const toasts = capture(p);
  const done = p.app.actions.run('delete');
  await flush(5);
  assert.equal(p.doc.querySelector('.zdlg h3').textContent, '删除「周报」?');
  await confirmDialog(p);
  assert.equal(await done, true);
  assert.ok(p.seen.some((s) => s.k === 'DELETE /api/notes/n1'));
  assert.deepEqual(toasts, [['ok', '已删除']]);
  assert.deepEqual(p.calls('notify_note_list_changed').pop(), { noteId: 'n1', action: 'deleted' });
  assert.equal(p.calls('close_note_editor').length, 1);
});

test('invitation bar: without a member id nothing is sent; decline closes after 600 ms', async () => {
  const shared = Object.assign({}, NOTE, { readonly: true, invite_status: 'pending', is_owner: false, shared_by_name: '小王' });
  const p = await open({ routes: { 'GET /api/notes/n1': shared, 'POST /api/notes/share-members/m1/reject': { ok: true } } });
  assert.equal(p.doc.getElementById('ne-invite-bar').hidden, false);
  assert.equal(p.doc.getElementById('ne-dup-btn').hidden, true);
  assert.equal(p.doc.getElementById('ne-more-btn').hidden, true);
  assert.equal(p.doc.getElementById('ne-share-btn').hidden, true);
  const toasts = capture(p);
  assert.equal(await p.app.actions.answerInvite('accept'), false);
  assert.deepEqual(toasts.pop(), ['error', '分享信息缺失,请刷新重试']);
  p.app.note.share_member_id = 'm1';
  assert.equal(await p.app.actions.answerInvite('reject'), true);
  assert.deepEqual(toasts.pop(), ['ok', '已拒绝']);
  p.clock.tick(599);
  assert.equal(p.calls('close_note_editor').length, 0);
  p.clock.tick(1);
  assert.equal(p.calls('close_note_editor').length, 1);
});

test('team shares: declined members start unticked, an emptied team is revoked, one combined toast', async () => {
  const S = (await open()).win.NoteShare;
  const teams = [{ id: 't1', name: 'A', members: [{ user_id: 1 }, { user_id: 2 }, { user_id: 3 }] }, { id: 't2', name: 'B', members: [{ user_id: 4 }] }];
  const existing = [{ share_id: 's1', team_id: 't1', member_ids: [1, 2], member_statuses: { 1: 'accepted', 2: 'rejected' } },
    { share_id: 's2', team_id: 't2', member_ids: [4], member_statuses: ['pending'] }];
  const ticks = S.initialTicks(existing);
  assert.deepEqual([...ticks.get('t1')], ['1']);
  assert.deepEqual([...ticks.get('t2')], ['4']);
  ticks.get('t2').clear();
  ticks.get('t1').add('3');
  assert.deepEqual(plain(S.planTeamShares(teams, existing, ticks)), { shares: [{ team_id: 't1', member_user_ids: ['1', '3'] }], revokes: ['s2'] });
  for (const [input, want] of [
    [{ teams: 1, members: 2, revokes: 1, notify: true }, '已分享给1个团队的2位成员 · 通知已发送 · 撤回 1 条分享'],
    [{ teams: 2, members: 5, revokes: 0, notify: false }, '已悄悄存进2个团队空间 · 5位可见,不打扰'],
    [{ teams: 0, members: 0, revokes: 2, notify: true }, '撤回 2 条分享'],
  ]) assert.equal(S.shareToast(input), want);

  // The panel: saving first, then the teams tab; confirm sends shares and revokes together.
  const p = await open({ routes: {
    'GET /api/me/owned-teams-for-share': { items: teams },
    'GET /api/notes/n1/team-shares': { items: existing },
    'POST /api/notes/n1/team-share': { ok: true }, 'POST /api/notes/team-shares/s2/revoke': { ok: true },
  } });
  const toasts = capture(p);
  p.type('x');
  assert.equal(await p.app.share.open(), true);
  assert.equal(p.saves().length, 1, 'saved first');
  const box = (id) => p.doc.querySelector(`#ne-share input[data-member="${id}"]`);
  assert.equal(box('1').checked, true);
  assert.equal(box('2').checked, false);
  box('4').checked = false;
  box('4').dispatchEvent(new p.win.Event('change'));
  p.doc.querySelector('#ne-share [data-team="t1"] [data-act="all"]').click();
  p.doc.getElementById('ne-share-notify').checked = false;
  p.doc.getElementById('ne-share-notify').dispatchEvent(new p.win.Event('change'));
  p.doc.getElementById('ne-share-confirm').click();
  await flush(30);
  const share = p.seen.find((s) => s.k === 'POST /api/notes/n1/team-share');
  assert.deepEqual(share.body, { team_id: 't1', member_user_ids: ['1', '2', '3'], notify: false });
  assert.ok(p.seen.some((s) => s.k === 'POST /api/notes/team-shares/s2/revoke'));
  assert.deepEqual(toasts.pop(), ['ok', '已悄悄存进1个团队空间 · 3位可见,不打扰 · 撤回 1 条分享']);
  p.clock.tick(1200);
  assert.equal(p.doc.getElementById('ne-share'), null);
});

test('the share panel stays closed when saving fails', async () => {
  const p = await open({ routes: { 'PUT /api/notes/n1': { status: 500, body: {} } } });
  const toasts = capture(p);
  p.type('x');
  assert.equal(await p.app.share.open(), false);
  assert.equal(p.doc.getElementById('ne-share'), null);
  assert.deepEqual(toasts.pop(), ['error', '保存失败']);
});

test('public link: validities from the quota, a new validity issues a new link, a failed stop springs back', async () => {
  const S = (await open()).win.NoteShare;
  for (const [quota, want] of [[null, { list: [7, 30, 0], preferred: 30 }], [{ share_allowed_days: [1, 7] }, { list: [1, 7], preferred: 1 }],
    [{ share_allowed_days: [0, 30] }, { list: [0, 30], preferred: 30 }]]) assert.deepEqual(plain(S.validities(quota)), want);
  assert.equal(S.activeLink([{ scope: 'public_web', revoked: true }, { scope: 'team' }]), null);

  let issued = 0;
  let revokeFails = true;
  const p = await open({ routes: {
    'GET /api/notes/n1/shares': { items: [] },
    'POST /api/notes/n1/share': (init) => ({ id: `s${++issued}`, token: `tok${issued}`, scope: 'public_web', revoked: false, days: JSON.parse(init.body).expires_days }),
    'POST /api/notes/shares/s2/revoke': () => (revokeFails ? { status: 500, body: {} } : { ok: true }),
  } });
  const toasts = capture(p);
  await p.app.share.open();
  await p.app.share.showTab('link');
  const sw = () => p.doc.getElementById('ne-link-switch');
  sw().checked = true;
  sw().dispatchEvent(new p.win.Event('change'));
  await flush(20);
  assert.deepEqual(toasts.pop(), ['ok', '公开链接已生成']);
  assert.equal(p.doc.getElementById('ne-link-url').value, 'http://127.0.0.1:1/share/n/tok1');
  assert.equal(p.seen.find((s) => s.k === 'POST /api/notes/n1/share').body.expires_days, 30);
  p.doc.querySelector('[data-days="7"]').click();
  await flush(20);
  assert.equal(p.doc.getElementById('ne-link-url').value, 'http://127.0.0.1:1/share/n/tok2');
  assert.ok(!p.seen.some((s) => /revoke/.test(s.k)), 'the earlier link is not revoked');
  sw().checked = false;
  sw().dispatchEvent(new p.win.Event('change'));
  await flush(20);
  assert.equal(sw().checked, true);
  assert.deepEqual(toasts.pop(), ['error', '停止失败,请重试']);
  revokeFails = false;
  sw().checked = false;
  sw().dispatchEvent(new p.win.Event('change'));
  await flush(20);
  assert.deepEqual(toasts.pop(), ['ok', '已停止分享,链接已失效']);
  assert.equal(p.doc.getElementById('ne-link-url'), null);
});

test('the long image stays within 16,384 px a side and 8 Mi pixels', async () => {
  const S = (await open()).win.NoteShare;
  for (const [w, h, want] of [[720, 1000, 1], [720, 11650, 1], [720, 12000, Math.sqrt((8 * 1024 * 1024) / (720 * 12000))],
    [720, 400000, 16384 / 400000]]) {
    const s = S.longImageScale(w, h);
    assert.ok(Math.abs(s - want) < 1e-12, `${w}x${h}`);
    assert.ok(w * s <= 16384 && h * s <= 16384 + 1e-6 && w * h * s * s <= 8 * 1024 * 1024 + 1e-3);
  }
});

test('comments: newest first, 201 characters refused, Ctrl+Enter sends 200 and reloads', async () => {
  let list = [{ author_name: '甲', content: 'old', created_at: '2026-05-01T08:00:00Z' }, { author_name: '乙', content: 'new', created_at: '2026-05-02T08:00:00Z' }];
  const p = await open({ routes: {
    'GET /api/notes/n1/comments': () => ({ items: list }),
    'POST /api/notes/n1/comments': (init) => { list = [...list, Object.assign({ author_name: '我', created_at: '2026-05-03T08:00:00Z' }, JSON.parse(init.body))]; return { ok: true }; },
  } });
  await flush(10);
  const texts = () => [...p.doc.querySelectorAll('#ne-comments .ne-comment-text')].map((e) => e.textContent);
  assert.deepEqual(texts(), ['new', 'old']);
  assert.equal(p.doc.getElementById('ne-comment-count').textContent, '2');
  assert.ok(p.seen.some((s) => s.url.endsWith('/api/notes/n1/comments?limit=50')));
  const toasts = capture(p);
  const input = p.doc.getElementById('ne-comment-input');
  input.value = '字'.repeat(201);
  input.dispatchEvent(new p.win.Event('input'));
  assert.equal(p.doc.getElementById('ne-comment-counter').textContent, '201/200');
  assert.ok(p.doc.getElementById('ne-comment-counter').classList.contains('warn'));
  p.doc.getElementById('ne-comment-send').click();
  await flush(10);
  assert.deepEqual(toasts.pop(), ['error', '评论太长啦,精简到 200 字以内吧']);
  assert.ok(!p.seen.some((s) => s.k === 'POST /api/notes/n1/comments'));
  input.value = '😀'.repeat(200);
  input.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true }));
  await flush(30);
  assert.deepEqual(p.seen.find((s) => s.k === 'POST /api/notes/n1/comments').body, { content: '😀'.repeat(200), quote_text: '' });
  assert.deepEqual(toasts.pop(), ['ok', '评论已发送']);
  assert.equal(texts()[0], '😀'.repeat(200));
  assert.equal(input.value, '');

  // A note without an id lists nothing and asks nothing.
  const fresh = await open({ ctx: { isNew: true } });
  assert.equal(fresh.doc.querySelectorAll('#ne-comments .ne-comment').length, 0);
  assert.ok(!fresh.seen.some((s) => /comments/.test(s.k)));
});
