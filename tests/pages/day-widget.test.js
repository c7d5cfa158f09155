'use strict';
// The day widget's frame: tabs and their frames, idle unloading, the top-bar
// date, opacity and the rules behind them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const rules = async () => (await startedPage()).win.DayRules;
// Objects of the page's realm compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the top bar hints at today on the schedule and shows the full date elsewhere', async () => {
  const page = await startedPage();
  const R = page.win.DayRules;
  const t = page.win.I18n.t.bind(page.win.I18n);
  const now = new Date(2026, 9, 1, 9, 0);          // 1 Oct 2026, a Thursday
  const other = new Date(2026, 9, 3);
  const cal = { getLunarLabel: () => '廿一', getHoliday: (d) => (d === '2026-10-01' ? { name: '国庆节', isOffDay: true } : null) };
  const work = { getLunarLabel: () => '', getHoliday: () => ({ name: '国庆节', isOffDay: false }) };
  const rows = [
    [{ tab: 'day', viewMode: 'day', selected: now }, { hidden: true, text: '' }],
    [{ tab: 'day', viewMode: 'quad', selected: other }, { hidden: false, text: '今天 10/1' }],
    [{ tab: 'day', viewMode: 'anniv', selected: now }, { hidden: false, text: '10月1日 周四 · 廿一 · 国庆节（休）' }],
    [{ tab: 'notes', viewMode: 'day', selected: now }, { hidden: false, text: '10月1日 周四 · 廿一 · 国庆节（休）' }],
    [{ tab: 'me', viewMode: 'day', selected: now, cal: work }, { hidden: false, text: '10月1日 周四 · 国庆节（班）' }],
    [{ tab: 'me', viewMode: 'day', selected: now, lang: 'en-US' }, { hidden: false, text: 'Oct 1, Thu' }],
  ];
  for (const [args, want] of rows) {
    const lang = args.lang || 'zh-CN';
    page.win.I18n.sync && page.win.I18n.sync(lang);
    assert.deepEqual(plain(R.topbarDate(Object.assign({ now, lang, t, cal }, args))), want, JSON.stringify(args));
  }
});

test('the scroll thumb: size bounds, offset and the drag mapping back', async () => {
  const R = await rules();
  const rows = [
    // scrollHeight, clientHeight, scrollTop, track -> thumb, offset
    [1000, 250, 0, 250, { thumb: 56, offset: 0, overflow: 750 }],
    [1000, 250, 750, 250, { thumb: 56, offset: 194, overflow: 750 }],
    [400, 300, 50, 300, { thumb: 56, offset: 122, overflow: 100 }],
    [10000, 500, 0, 500, { thumb: 32, offset: 0, overflow: 9500 }],
    [600, 500, 100, 1000, { thumb: 120, offset: 880, overflow: 100 }],
  ];
  for (const [scrollHeight, clientHeight, scrollTop, track, want] of rows) {
    assert.deepEqual(plain(R.thumbMetrics({ scrollHeight, clientHeight, scrollTop, track })), want, `${scrollHeight}/${clientHeight}`);
  }
  assert.equal(R.thumbMetrics({ scrollHeight: 301, clientHeight: 300, scrollTop: 0, track: 300 }), null);
  assert.equal(R.scrollForOffset(97, 250, 56, 750), 375);
  assert.equal(R.scrollForOffset(-5, 250, 56, 750), 0);
  assert.equal(R.scrollForOffset(999, 250, 56, 750), 750);
});

test('opacity strengths by theme, the stored value read back, and the sequence rule', async () => {
  const R = await rules();
  assert.deepEqual(plain(R.opacityStrengths('dark', 80)), { bg: 80, surface: 52, card: 46, field: 34, popover: 62 });
  assert.deepEqual(plain(R.opacityStrengths('dark', 60)), { bg: 60, surface: 42, card: 39, field: 29, popover: 53 });
  assert.deepEqual(plain(R.opacityStrengths('dark', 100)), { bg: 100, surface: 63, card: 53, field: 40, popover: 72 });
  assert.deepEqual(plain(R.opacityStrengths('light', 60)), { bg: 100, surface: 100, card: 100, field: 100, popover: 100 });
  for (const [raw, want] of [[null, 80], ['x', 80], ['59', 80], ['101', 80], ['60', 60], ['95', 95]]) assert.equal(R.clampOpacity(raw), want, String(raw));

  let highest = 0;
  const seen = [];
  for (const p of [{ value: 70, seq: 7 }, { value: 65, seq: 5 }, 90, { value: 75, seq: 7 }, { value: 'x', seq: 9 }, { value: 62, seq: 8 }]) {
    const r = R.acceptOpacityEvent(p, highest);
    highest = r.highest;
    seen.push(r.apply ? r.value : '-');
  }
  assert.deepEqual(seen, [70, '-', 90, 75, '-', 62]);
  assert.equal(highest, 8);
  assert.equal(R.nextSyncSeq(5, 9, 3), 10);
  assert.equal(R.nextSyncSeq(5, 9, 1000), 1000);
});

test('screenshot drafts start at the next five-minute mark, never tomorrow; snooze and progress texts', async () => {
  const page = await startedPage();
  const R = page.win.DayRules;
  const t = page.win.I18n.t.bind(page.win.I18n);
  const at = (h, m, s) => new Date(2026, 5, 1, h, m, s);
  const hm = (d) => `${d.getDate()} ${d.getHours()}:${d.getMinutes()}:${d.getSeconds()}`;
  for (const [now, want] of [[at(10, 35, 20), '1 10:40:0'], [at(10, 40, 0), '1 10:45:0'], [at(23, 54, 59), '1 23:55:0'],
    [at(23, 57, 0), '1 23:59:0'], [at(23, 59, 30), '1 23:59:0']]) assert.equal(hm(R.draftStart(now)), want, hm(now));

  const snooze = JSON.stringify({ version: '1.3.0', until: 1000 + 12 * 3600e3 });
  assert.equal(R.isSnoozed(snooze, '1.3.0', 1000 + 12 * 3600e3 - 1), true);
  assert.equal(R.isSnoozed(snooze, '1.3.0', 1000 + 12 * 3600e3), false);
  assert.equal(R.isSnoozed(snooze, '1.3.1', 2000), false);
  assert.equal(R.isSnoozed('{bad', '1.3.0', 0), false);

  const MB = 1024 * 1024;
  assert.deepEqual(plain(R.progressTexts(5 * MB, 20 * MB, t)), { percent: 25, line: '5.0 MB / 20.0 MB' });
  assert.deepEqual(plain(R.progressTexts(21 * MB, 20 * MB, t)), { percent: 100, line: '21.0 MB / 20.0 MB' });
  assert.deepEqual(plain(R.progressTexts(1.25 * MB, 0, t)), { percent: null, line: '已下载 1.3 MB' });
});

// A frame tab's document with a field or a dialog in it.
function fill(frame, html) {
  const doc = frame.contentDocument;
  if (!doc.documentElement) doc.appendChild(doc.createElement('html'));
  if (!doc.body) doc.documentElement.appendChild(doc.createElement('body'));
  doc.body.innerHTML = html;
}

test('switching tabs makes frames lazily, blocks their menu and unloads them 4 minutes after leaving unless typed into', async () => {
  const page = await startedPage();
  const { D, doc } = page;
  const logs = [];
  page.win.console.log = (...a) => logs.push(a.join(' '));
  doc.querySelector('#tabRail [data-tab="notes"]').click();
  assert.equal(doc.documentElement.getAttribute('data-active-tab'), 'notes');
  const frame = doc.getElementById('notes-frame');
  assert.ok(frame, 'notes frame made');
  assert.match(frame.getAttribute('src'), /^notes-standalone\.html\?embedded=1&theme=dark&_v=\d+$/);
  assert.equal(doc.getElementById('team-frame'), null, 'other frames wait');
  assert.equal(doc.getElementById('notesFrameHost').hidden, false);
  assert.equal(doc.getElementById('dayRoot').hidden, true);
  frame.dispatchEvent(new page.win.Event('load'));
  assert.equal(frame.getAttribute('data-page-ready'), '1');
  const menu = new page.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  fill(frame, ""); frame.contentDocument.body.dispatchEvent(menu);
  assert.equal(menu.defaultPrevented, true);
  const f12 = new page.win.KeyboardEvent('keydown', { key: 'F12', bubbles: true, cancelable: true });
  frame.contentDocument.body.dispatchEvent(f12);
  assert.equal(f12.defaultPrevented, true);

  fill(frame, '<input id="q" value="  design review ">');
  D.switchTab('day');
  await advance(page, D.HEAVY_FRAME_IDLE_MS + 1000, 5000);
  assert.ok(doc.getElementById('notes-frame'), 'typed search keeps the frame');

  D.switchTab('notes');
  frame.contentDocument.getElementById('q').value = '';
  D.switchTab('me');
  await advance(page, D.HEAVY_FRAME_IDLE_MS - 1000, 5000);
  assert.ok(doc.getElementById('notes-frame'));
  await advance(page, 2000, 500);
  assert.equal(doc.getElementById('notes-frame'), null);
  assert.ok(logs.includes('[DesktopDay] unloaded notes iframe (idle-240s)'), logs.join('\n'));

  D.switchTab('notes');
  assert.ok(doc.getElementById('notes-frame'), 'returning rebuilds it');
});

test('what keeps a frame: a filled visible field or an open dialog; an unreadable document always', async () => {
  const page = await startedPage();
  const { D } = page;
  D.switchTab('tools');
  const frame = D.frameOf('tools');
  const rows = [
    ['', true],
    ['<input value="">', true],
    ['<input value="x">', false],
    ['<input value="x" disabled>', true],
    ['<input value="x" hidden>', true],
    ['<input value="x" style="display:none">', true],
    ['<div hidden><input value="7"></div>', true],
    ['<section style="display:none"><p><textarea>kept default</textarea></p></section>', true],
    ['<div style="visibility:hidden"><input value="x"></div>', true],
    ['<div><p><input value="x"></p></div>', false],
    ['<input type="checkbox" value="on">', true],
    ['<textarea> </textarea>', true],
    ['<textarea>draft</textarea>', false],
    ['<div contenteditable="true">note</div>', false],
    ['<dialog open></dialog>', false],
    ['<div class="zdlg-mask"></div>', false],
    ['<div class="modal show"></div>', false],
    ['<div class="modal"></div>', true],
  ];
  for (const [html, safe] of rows) {
    fill(frame, html);
    assert.equal(D._isSafeToUnload(frame), safe, html);
  }
  assert.equal(D._isSafeToUnload({ get contentDocument() { throw new Error('cross origin'); } }), false);
  assert.equal(D._isSafeToUnload({ contentDocument: null }), false);
});

test('sleeping unloads hidden frames after 30 s; waking first cancels them and refreshes the shown frame', async () => {
  const page = await startedPage();
  const { D, doc } = page;
  D.switchTab('team');
  D.switchTab('notes');
  const posted = [];
  doc.getElementById('notes-frame').contentWindow.postMessage = (m) => posted.push(m);
  const sleeping = () => doc.body.classList.contains('desktop-day-sleeping');
  page.bus.deliver('desktop-day-visibility', false);
  assert.equal(sleeping(), true);
  await advance(page, 20000, 5000);
  page.bus.deliver('desktop-day-visibility', true);
  assert.equal(sleeping(), false);
  await advance(page, 60000, 5000);
  assert.ok(doc.getElementById('team-frame'), 'the wake cancelled the pending unload');
  assert.ok(posted.some((m) => m.type === 'parent-refresh' && m.tab === 'notes'));
  assert.ok(posted.some((m) => m.type === 'widget-theme-sync' && m.__widgetOpacity === 80));

  page.bus.deliver('desktop-day-visibility', false);
  await advance(page, 31000, 1000);
  assert.equal(doc.getElementById('team-frame'), null);
  assert.ok(doc.getElementById('notes-frame'), 'the shown tab stays');
});

test('the refresh button acts on the shown tab only', async () => {
  const page = await startedPage();
  const { D, doc } = page;
  const dayLoads = () => page.svc.paths('GET').filter((p) => p.startsWith('/api/todos')).length;
  const before = dayLoads();
  doc.getElementById('globalRefresh').click();
  await flush(10);
  assert.equal(dayLoads(), before + 1);
  assert.ok(doc.getElementById('globalRefresh').classList.contains('spinning'));
  await advance(page, 700, 100);
  assert.equal(doc.getElementById('globalRefresh').classList.contains('spinning'), false);

  D.switchTab('ai');
  const posted = [];
  doc.getElementById('ai-frame').contentWindow.postMessage = (m) => posted.push(m);
  doc.getElementById('globalRefresh').click();
  await flush(10);
  assert.deepEqual(plain(posted), [{ type: 'parent-refresh', tab: 'ai' }]);
  assert.equal(dayLoads(), before + 1);
});

test('opacity events and the theme: dark is translucent, a light theme is solid and nothing is stored', async () => {
  const page = await startedPage();
  const { D, doc, win } = page;
  D.switchTab('tools');
  const frame = D.frameOf('tools');
  fill(frame, '');
  const posted = [];
  frame.contentWindow.postMessage = (m) => posted.push(m);
  const bg = (d) => d.documentElement.style.getPropertyValue('--widget-bg-strength');
  page.bus.deliver('widget-opacity-changed', { value: 70, seq: 7 });
  page.bus.deliver('widget-opacity-changed', { value: 65, seq: 5 });
  await flush();
  assert.equal(bg(doc), '70%');
  assert.equal(bg(frame.contentDocument), '70%');
  assert.equal(posted.at(-1).__widgetOpacity, 70);
  const seqs = posted.map((m) => m.__widgetOpacitySeq);
  assert.ok(seqs.every((s, i) => i === 0 || s > seqs[i - 1]), 'sequences grow');
  page.bus.deliver('widget-opacity-changed', 90);
  await flush();
  assert.equal(bg(frame.contentDocument), '90%');

  win.localStorage.removeItem('desktop_widget_opacity_v1');
  D._applyWidgetOpacityVars(65, { store: true, theme: 'light' });
  assert.equal(bg(frame.contentDocument), '100%');
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), null);
  D._applyWidgetOpacityVars(65, { store: true, theme: 'dark' });
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '65');
});

test('a stored background picture shows on the picture layer; other values remove it', async () => {
  const page = await startedPage({ storage: { desktop_widget_wallpaper_v1: 'data:image/png;base64,AAAA' } });
  const shell = page.doc.getElementById('widgetShell');
  assert.ok(shell.classList.contains('has-wp'));
  assert.match(page.doc.getElementById('wpLayer').style.backgroundImage, /data:image\/png;base64,AAAA/);
  for (const v of ['', 'javascript:alert(1)', null]) {
    page.D._onStorage({ key: 'desktop_widget_wallpaper_v1', newValue: v });
    assert.equal(shell.classList.contains('has-wp'), false, String(v));
  }
});

test('logout asks first: confirmed clears the session and calls on_logout; both ways end the input state', async () => {
  for (const confirmed of [true, false]) {
    const page = await startedPage();
    page.win.ZDialog = { confirm: async (o) => { page.asked = o; return confirmed; } };
    page.doc.getElementById('logoutBtn').click();
    await flush(10);
    assert.equal(page.asked.title, '下次再见');
    assert.equal(page.asked.message, '确定要退出登录吗?');
    assert.deepEqual([page.asked.confirmText, page.asked.cancelText], ['退出', '先不']);
    const want = confirmed ? ['activate_desktop_day_for_input', 'on_logout', 'deactivate_desktop_day'] : ['activate_desktop_day_for_input', 'deactivate_desktop_day'];
    assert.deepEqual(page.cmds(['activate_desktop_day_for_input', 'on_logout', 'deactivate_desktop_day']), want);
    assert.equal(page.win.localStorage.getItem('token') === null, confirmed);
  }
});

test('events of other windows: saved, completed, edit requested, team and countdown navigation', async () => {
  const page = await startedPage();
  const { D, doc, bus } = page;
  bus.deliver('todo-edit-saved', { id: 5 });
  bus.deliver('todo-detail-completed', { id: 5 });
  bus.deliver('anniversary-saved', { isEdit: false });
  assert.deepEqual(page.toasts.map((x) => x[1]), ['已保存', '已完成', '已添加']);

  bus.deliver('todo-detail-edit-requested', { todo: { id: 9, title: 'x', start_time: '2026-06-01T10:00:00' } });
  await advance(page, 100, 50);
  assert.deepEqual(page.cmds(['show_edit_todo_popup']), []);
  await advance(page, 50, 50);
  const popup = page.calls(['show_edit_todo_popup']);
  assert.equal(popup.length, 1);
  assert.equal(JSON.parse(popup[0].args.todoJson)._open_mode, undefined, 'edit mode, not the detail view');

  bus.deliver('today-focus-team-navigate', { teamId: 3 });
  assert.equal(D._activeTab, 'team');
  const team = doc.getElementById('team-frame');
  const posted = [];
  team.contentWindow.postMessage = (m) => posted.push(m);
  assert.deepEqual(posted, [], 'waits for the frame');
  team.dispatchEvent(new page.win.Event('load'));
  assert.deepEqual(plain(posted.filter((m) => m.type === 'today-focus-team-filter')), [{ type: 'today-focus-team-filter', payload: { teamId: 3 } }]);
  assert.deepEqual(page.cmds(['close_team_task_detail']), []);

  bus.deliver('today-focus-anniversary-navigate', null);
  assert.equal(D._activeTab, 'day');
  assert.equal(D.viewMode, 'anniv');
  assert.deepEqual(page.cmds(['close_team_task_detail']), ['close_team_task_detail']);
  bus.deliver('anniv-popup-go', null);
  assert.deepEqual(page.cmds(['open_anniversary_window']), ['open_anniversary_window']);
});
