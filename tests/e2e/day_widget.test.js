'use strict';
// The day widget's frame in the real web view against the fake service: tabs
// with lazily made frames, the anniversary strip, the user's shortcuts, the
// layout of its views, and logging out.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');
const { checkViews } = require('./layout.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.3' }); });
after(async () => { if (service) await service.close(); });

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const { invoke, labels } = channelCalls(ctx);
const day = (js) => ctx.channel.eval('desktop-day', js);
const dayReady = () => until(async () => {
  try { return await day("return document.readyState === 'complete' && typeof DesktopDay === 'object' && !!DesktopDay.ws"); } catch (_) { return false; }
}, { what: 'signed-in day page', timeoutMs: 15000 });

test('signed in: tabs make their frames when first shown, the strip follows an event, the user\'s shortcuts are applied', async () => {
  await until(async () => (await labels()).includes('login'), { what: 'login window', timeoutMs: 15000 });
  const user = service.state.users[0];
  service.state.shortcuts['toggle-day'] = 'Ctrl+Alt+J';
  service.state.todos.push({ id: 1, title: '晨会 standup', start_time: `${today()}T09:00:00`, status: 'pending', created_by_id: user.user_id });
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await openPage(ctx.channel, 'helper');
  await invoke('helper', 'save_credentials', { token: login.token, serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username }) });
  await day('location.reload(); return true');
  await dayReady();
  await ctx.channel.eval('login', 'window.__HOST__.window.getCurrentWindow().close(); return true').catch(() => null);
  await until(async () => !(await labels()).includes('login'), { what: 'login window closed' });

  await until(async () => (await invoke('helper', 'get_shortcuts'))['toggle-day'] === 'Ctrl+Alt+J', { what: 'user shortcut applied' });
  // The binding is kept by the program across runs: later suites expect the default.
  delete service.state.shortcuts['toggle-day'];
  await invoke('helper', 'update_shortcut', { action: 'toggle-day', key: 'Ctrl+Shift+D' });
  assert.equal(await day("return document.querySelectorAll('iframe').length"), 0);
  await day("document.querySelector('#tabRail [data-tab=\"team\"]').click(); return true");
  assert.equal(await day("return document.documentElement.getAttribute('data-active-tab')"), 'team');
  // The team tab's frame shows the team panel.
  await until(() => day("const f = document.getElementById('team-frame'); return !!f && f.getAttribute('data-page-ready') === '1'"),
    { what: 'team frame loaded' });
  assert.equal(await day("return typeof document.getElementById('team-frame').contentWindow.TeamPanelV2"), 'object');
  assert.equal(await day("return document.querySelectorAll('iframe').length"), 1);
  await day("DesktopDay.switchTab('tools'); return true");
  await until(() => day("const f = document.getElementById('tools-frame'); return !!f && f.getAttribute('data-page-ready') === '1'"),
    { what: 'tools frame loaded' });
  await day("DesktopDay.switchTab('day'); return true");

  // Bookmarks: a pinned site from the service shows on the strip after its event.
  service.state.bookmarks.push({ id: 3, url: 'https://example.org/', title: 'Example', pinned: 1, sort_order: 10, group_id: 1 });
  service.push('bookmark_created', { id: 3 });
  await until(() => day("return document.querySelectorAll('#bookmarkStrip .bm-icon').length === 1"), { what: 'bookmark on the strip' });
  assert.equal(await day("return document.querySelector('#bookmarkStrip .bm-icon').title"), 'Example');

  assert.equal(await day("return document.getElementById('annivStrip').hidden"), true);
  service.state.anniversaries.push({ id: 5, title: '结婚纪念日', icon: '💍', days_left: 3, recurrence: 'yearly', pinned: 1, next_occurrence: '2027-01-01' });
  service.push('anniversary_pinned', { id: 5 });
  await until(() => day("return document.querySelectorAll('#annivStrip .anniv-chip').length === 1"), { what: 'strip shows the pinned one' });
  assert.equal(await day("return document.querySelector('#annivStrip .anniv-chip').textContent"), '💍3天');

  // The account tab fills from the service's dashboard.
  await day("DesktopDay.switchTab('me'); return true");
  await until(() => day("return document.querySelectorAll('.me-quota-text').length === 3"), { what: 'account quotas' });
  assert.equal(await day("return document.querySelector('.me-quota-text').textContent"), '1 / 3');
  assert.match(await day("return document.getElementById('meName').textContent"), /^alice$/i);
  await day("DesktopDay.switchTab('day'); return true");
});

test('the notify centre loads, opens, marks an entry read and clears through the service', async () => {
  service.state.pendingCenter.push(
    { kind: 'todo_due', ref_id: 1, notification_id: 'n1', title: '晨会 standup', is_overdue: true, counts_badge: true },
    { kind: 'habit', ref_id: 501, notification_id: '', title: '喝水', counts_badge: true });
  await day('await NotifyCenter.refresh(); return true');
  assert.equal(await day("return document.getElementById('notifyBadge').textContent"), '2');
  await day("document.getElementById('notifyBell').click(); return true");
  await until(() => day("return document.querySelectorAll('.np-row').length === 2"), { what: 'notify rows' });
  await day("document.querySelector('.np-row').click(); return true");
  await until(() => service.state.notifyRead.includes('n1'), { what: 'read mark' });
  await until(() => day("return document.querySelectorAll('.np-row').length === 1"), { what: 'row removed' });
  await day("document.querySelector('.np-clear').click(); return true");
  await until(() => service.state.pendingCenter.length === 0, { what: 'cleared at the service' });
  assert.equal(await day("return document.querySelectorAll('.np-row').length"), 0);
  await day('NotifyCenter.close(); return true');
});

test('bookmarks through the service: the manager adds one, a long press reorders the strip, the star unpins, a small file imports', async () => {
  await day('DesktopDay.switchTab(\'day\'); await BookmarkManager.open(); BookmarkManager.openForm(null); return true');
  await day(`const url = document.querySelector('.bm-url'); url.value = 'docs.example/guide'; url.dispatchEvent(new Event('input'));
    document.querySelector('.bm-form').requestSubmit(); return true`);
  await until(() => service.state.bookmarks.some((b) => b.url === 'https://docs.example/guide'), { what: 'bookmark added' });
  const added = service.state.bookmarks.find((b) => b.url === 'https://docs.example/guide');
  assert.deepEqual([added.title, added.pinned, added.group_id], ['docs.example', 1, 1]);
  await until(() => day("return document.querySelectorAll('#bookmarkStrip .bm-icon').length === 2"), { what: 'two on the strip' });
  assert.match(await day("return document.querySelector('.bm-sync').textContent"), /^已同步 · \d+ 项$/);

  // A long press on the first icon, dragged past the last one, moves it to the end.
  const first = await day("return document.querySelector('#bookmarkStrip .bm-icon').title");
  await day(`const icons = [...document.querySelectorAll('#bookmarkStrip .bm-icon')];
    const a = icons[0].getBoundingClientRect(); const z = icons[icons.length - 1].getBoundingClientRect();
    const ev = (type, x, target) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: a.top + 10 }));
    BookmarkManager.close();
    ev('pointerdown', a.left + 8, icons[0]);
    await new Promise((r) => setTimeout(r, 320));
    ev('pointermove', z.right + 4, window); ev('pointerup', z.right + 4, window);
    return true`);
  await until(() => service.state.requests.some((r) => r.method === 'POST' && r.path === '/api/bookmarks/reorder'), { what: 'reorder sent' });
  const order = service.state.bookmarks.filter((b) => b.pinned === 1).sort((x, y) => x.sort_order - y.sort_order).map((b) => b.title);
  assert.equal(order.at(-1), first);
  assert.deepEqual(service.state.bookmarks.filter((b) => b.pinned === 1).map((b) => b.sort_order).sort((x, y) => x - y), [10, 20]);

  // The star in the manager unpins.
  await day(`await BookmarkManager.open(); document.querySelector('.bm-card[data-id="${added.id}"] .bm-card-star').click(); return true`);
  await until(() => service.state.bookmarks.find((b) => b.id === added.id).pinned === 0, { what: 'unpinned' });
  await until(() => day("return document.querySelectorAll('#bookmarkStrip .bm-icon').length === 1"), { what: 'one left on the strip' });

  const file = '<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p><DT><H3>Work</H3><DL><p><DT><A HREF="https://wiki.example/">Wiki</A>'
    + '<DT><H3>Project</H3><DL><p><DT><A HREF="https://board.example/">Board</A><DT><A HREF="javascript:alert(1)">x</A></DL><p></DL><p>'
    + '<DT><A HREF="https://docs.example/guide">Docs again</A></DL>';
  // Chosen through the import button's file input, answered by the program's own file dialog.
  const picked = path.join(ctx.program.home, 'bookmarks.html');
  fs.writeFileSync(picked, file);
  await ctx.channel.pick([picked]);
  await day('await BookmarkManager.open(); return true');
  // Clicked outside any wait, while the script still counts as the user's gesture.
  await day('document.querySelector(\'.bm-import\').click(); return true');
  await until(() => day("return [...document.querySelectorAll('.bm-toast')].some((n) => n.textContent === '导入完成 · 新增 2 条 · 跳过 1 条 · 新分组 2 个')"),
    { what: 'import summary' });
  const asked = (await ctx.channel.picked()).pop();
  assert.deepEqual([asked.owner_label, asked.kind], ['desktop-day', 'open-file']);
  const groupOf = (url) => service.state.bookmarkGroups.find((g) => g.id === service.state.bookmarks.find((b) => b.url === url).group_id).name;
  assert.deepEqual([groupOf('https://wiki.example/'), groupOf('https://board.example/')], ['Work', 'Project']);
  await until(() => day("return [...document.querySelectorAll('.bm-group-name')].map((n) => n.textContent).join(',') === 'Work,Project,未分组'"),
    { what: 'groups in the sheet' });
  await day('BookmarkManager.close(); document.querySelectorAll(\'.bm-toast\').forEach((n) => n.remove()); return true');
});

test('the team header and the top bar drag the day widget and carry the month docked beside it', async () => {
  const rectOf = async (label) => (await ctx.channel.desktop()).find((w) => w.label === label).rect;
  // The widget is still parked off-screen from the start without a session: bring it back first.
  await invoke('helper', 'open_desktop_day_view');
  await until(async () => (await rectOf('desktop-day')).left > 0, { what: 'day widget on screen' });
  await invoke('helper', 'ensure_desktop_month_view');
  await until(async () => Array.isArray(await invoke('helper', 'get_desktop_month_position')), { what: 'month docked beside the day', timeoutMs: 15000 });
  const day0 = await rectOf('desktop-day');
  const month0 = await rectOf('desktop-month');
  const moved = async (dx, what) => until(async () => {
    const [d, m] = [await rectOf('desktop-day'), await rectOf('desktop-month')];
    return d.left === day0.left + dx && d.top === day0.top && m.left === month0.left + dx && m.top === month0.top;
  }, { what });

  await day("DesktopDay.switchTab('team'); return true");
  await until(() => day("const f = document.getElementById('team-frame'); return !!f && f.getAttribute('data-page-ready') === '1'"),
    { what: 'team frame loaded' });
  // The embedded page forwards its header's pointer to the day page.
  await day(`const w = document.getElementById('team-frame').contentWindow;
    const head = w.document.getElementById('tp-header');
    const ev = (type, x) => head.dispatchEvent(new w.PointerEvent(type, { bubbles: true, button: 0, pointerId: 1, screenX: x, screenY: 500 }));
    ev('pointerdown', 500); ev('pointermove', 470); ev('pointermove', 440); ev('pointerup', 440);
    return true`);
  await moved(-60, 'both moved 60 px left');

  await day(`DesktopDay.switchTab('day');
    const ev = (type, x, target) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, screenX: x, screenY: 300 }));
    ev('pointerdown', 300, document.getElementById('topbarDate')); ev('pointermove', 330, window); ev('pointerup', 360, window);
    return true`);
  await moved(0, 'both back in place');
});

test('the screen capture\'s text actions: a draft to-do in the edit popup, saved nowhere, and a note made by the notes tab', async () => {
  const emit = (payload) => ctx.channel.eval('helper',
    `await __HOST__.event.emit('screenshot-text-workflow', ${JSON.stringify(payload)}); return true`);
  const todoWrites = () => service.state.requests.filter((r) => r.method === 'POST' && r.path === '/api/todos').length;
  const writesBefore = todoWrites();
  await emit({ id: 'shot-1', action: 'create-todo', text: '  Call the plumber about the leak  ', title: '' });
  const label = await until(async () => (await labels()).find((l) => l.startsWith('edit-todo-screenshot-draft-')), { what: 'draft popup' });
  const draft = await until(() => ctx.channel.eval(label, 'return window.__EDIT_TODO_DATA__ ? window.__EDIT_TODO_DATA__.todo : undefined'),
    { what: 'draft in the popup' });
  assert.deepEqual([draft.title, draft._create_mode, draft._open_source, draft.remind_before], ['Call the plumber about the leak', true, 'screenshot', 5]);
  assert.match(draft.start_time, /T(\d\d:\d[05]|23:59):00$/, 'a five-minute mark, or 23:59 late in the day');
  assert.equal(todoWrites(), writesBefore, 'nothing is saved before the user confirms');
  await invoke('helper', 'close_edit_todo_popups');

  const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==';
  await emit({ id: 'shot-2', action: 'add-note', text: '会议纪要\n下周二交付', imageDataUrl: png });
  await until(() => service.state.requests.some((r) => r.method === 'POST' && r.path === '/api/notes'
    && r.body.content_html === '<p>会议纪要</p><p>下周二交付</p>'), { what: 'note created by the notes tab', timeoutMs: 15000 });
  assert.equal(await day('return DesktopDay._activeTab'), 'notes');
  await until(async () => (await labels()).includes('note-editor'), { what: 'the new note opened' });
  await invoke('helper', 'close_note_editor');
  await day("DesktopDay.switchTab('day'); return true");
});

test('the page\'s views fit the window and read in both languages and every palette', async () => {
  const wait = 'await new Promise((r) => setTimeout(r, 150))';
  // Three half-hour items in one hour share it in three columns, and a ring
  // countdown shows its unit inside the ring.
  const user = service.state.users[0];
  for (const [id, at, title] of [[31, '14:00', '周会'], [32, '14:10', 'Review'], [33, '14:20', '面试']]) {
    const end = `14:${String(Number(at.slice(3)) + 30).padStart(2, '0')}`;
    service.state.todos.push({ id, title, start_time: `${today()}T${at}:00`, end_time: `${today()}T${end}:00`, status: 'pending', created_by_id: user.user_id });
  }
  service.push('todo_created', { id: 33 });
  service.state.anniversaries.push({ id: 6, title: '毕业', template: 'ring', days_left: 120, recurrence: 'yearly', next_occurrence: '2027-04-17', target_date: '2027-04-17' });
  service.push('anniversary_created', { id: 6 });
  await until(() => day("return document.querySelectorAll('#timeline .todo-block').length >= 3"), { what: 'three blocks in one hour' });
  const problems = await checkViews(ctx.channel, 'desktop-day', [
    { name: 'day', show: `DesktopDay.switchTab('day'); DesktopDay.setViewMode('day'); ${wait}` },
    { name: 'three in one hour', show: `DesktopDay.switchTab('day'); DesktopDay.setViewMode('day'); ${wait};
      document.querySelector('.timeline-scroll').scrollTop = 13.5 * 50; ${wait}` },
    { name: 'quadrants', show: `DesktopDay.switchTab('day'); DesktopDay.setViewMode('quad'); ${wait}` },
    { name: 'countdowns', show: `DesktopDay.switchTab('day'); DesktopDay.setViewMode('anniv'); ${wait}` },
    { name: 'team tab', show: `DesktopDay.switchTab('team'); ${wait}` },
    { name: 'account tab', show: `DesktopDay.switchTab('me'); ${wait}; ${wait}; ${wait}` },
    { name: 'account footprint', show: `DesktopDay.switchTab('me'); ${wait}; ${wait}; document.querySelector('.me-switch').click(); ${wait}` },
    { name: 'notify centre', show: `DesktopDay.switchTab('day'); NotifyCenter.open(); ${wait}; ${wait}` },
    { name: 'bookmark manager', show: `DesktopDay.switchTab('day'); await BookmarkManager.open(); BookmarkManager.openForm(null); ${wait}` },
    { name: 'logout dialog', show: `DesktopDay.switchTab('me'); ${wait}; document.getElementById('logoutBtn').click(); ${wait}` },
  ], { palettes: 'all', reset: "NotifyCenter.close(); BookmarkManager.close(); document.querySelectorAll('.ztoast, .bm-toast, .zdlg-mask').forEach((n) => n.remove()); DesktopDay.setViewMode('day')" });
  assert.deepEqual(problems, []);

  // The ring's number and unit stay inside its inner disc: no corner of a
  // text box reaches the ring itself.
  for (const lang of ['zh-CN', 'en-US']) {
    const outside = await day(`I18n.sync(${JSON.stringify(lang)}); DesktopDay.switchTab('day'); DesktopDay.setViewMode('anniv'); ${wait};
      const out = [];
      for (const disc of document.querySelectorAll('.da-ring .da-count')) {
        const b = disc.getBoundingClientRect();
        const cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2, r = b.width / 2;
        for (const part of disc.children) {
          const range = document.createRange();
          range.selectNodeContents(part);
          for (const q of range.getClientRects()) {
            const far = Math.max(...[[q.left, q.top], [q.right, q.top], [q.left, q.bottom], [q.right, q.bottom]].map(([x, y]) => Math.hypot(x - cx, y - cy)));
            if (far > r + 0.5) out.push(part.textContent + ' ' + far.toFixed(1) + ' > ' + r.toFixed(1));
          }
        }
      }
      DesktopDay.setViewMode('day');
      return document.querySelectorAll('.da-ring').length ? out : ['no ring drawn'];`);
    assert.deepEqual(outside, [], lang);
  }
});

test('note icons: a Ctrl+click on a card opens the overlay, whose result the day page applies to the cards', async () => {
  await dayReady();
  const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
  for (const [id, title] of [['x1', '甲'], ['x2', '乙']]) {
    await day(`await DesktopDay._noteToggleDesktop({ id: '${id}', title: '${title}' }); return true`);
  }
  await until(async () => (await win('note-card-x1')) && (await win('note-card-x2')), { what: 'two note cards' });
  const key = await day("return DesktopDay._cardKey('note_desktop_icons_v1')");
  const stored = async () => JSON.parse(await day(`return localStorage.getItem(${JSON.stringify(key)})`));
  // Each card reports its place once after it loads; a report still on its
  // way would land after the overlay's result and put the old place back.
  await until(async () => {
    for (const e of await stored()) {
      const w = await win(`note-card-${e.id}`);
      if (!w || w.x !== e.x || w.y !== e.y) return false;
    }
    return true;
  }, { what: 'both cards reported their place' });
  // The card's own way in, sent once its page is ready.
  await until(async () => {
    try {
      return await ctx.channel.eval('note-card-x1', `if (document.readyState !== 'complete' || !document.getElementById('note-card')) return undefined;
        document.getElementById('note-card').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true })); return true;`);
    } catch (_) { return undefined; }
  }, { what: 'Ctrl+click on a card' });
  const OVERLAY = 'note-select-overlay';
  await until(async () => {
    try { return await ctx.channel.eval(OVERLAY, "return typeof NoteSelect === 'object' && NoteSelect.icons.length === 2 || undefined;"); } catch (_) { return undefined; }
  }, { what: 'overlay with both cards' });
  // Delete the first copy, move the second, press "完成".
  await ctx.channel.eval(OVERLAY, `const [a, b] = ['x1', 'x2'].map((id) => NoteSelect.icons.find((c) => c.id === id));
    a.selected = true; NoteSelect.deleteSelected(); b.left = 300; b.top = 200; document.getElementById('note-select-done').click(); return null;`);
  await until(async () => !(await win(OVERLAY)) && !(await win('note-card-x1')), { what: 'overlay and the deleted card closed' });
  const moved = await until(async () => { const w = await win('note-card-x2'); return w && w.x === 300 && w.y === 200 ? w : undefined; },
    { what: 'moved card at its new place' });
  assert.equal(moved.visible, true);
  assert.deepEqual((await stored()).map((e) => [e.id, e.x, e.y]), [['x2', 300, 200]]);
  await day("await DesktopDay._noteToggleDesktop({ id: 'x2' }); return true");
  await until(async () => !(await win('note-card-x2')), { what: 'card removed' });
});

test('a confirmed logout calls on_logout and the login window returns', async () => {
  await day("I18n.sync('zh-CN'); DesktopDay.switchTab('day'); document.getElementById('logoutBtn').click(); return true");
  await until(() => day("return !!document.querySelector('.zdlg [data-ok]')"), { what: 'logout confirmation' });
  assert.equal(await day("return document.querySelector('.zdlg h3').textContent"), '下次再见');
  await day("document.querySelector('.zdlg [data-ok]').click(); return true");
  await until(async () => (await labels()).includes('login'), { what: 'login window after logout', timeoutMs: 15000 });
  assert.equal(await invoke('helper', 'get_credentials').then((c) => c[0]), '');
});
