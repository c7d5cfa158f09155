'use strict';
// Journeys that cross from one part of the program to another, signed in
// against the stand-in service, with nothing faked between a page and the
// native side: the chime on the hour and the half hour, the alarm's sound
// from the program's own assets, and a habit with the service's numeric id
// opened from the day widget, the month widget and today focus, and a team
// task's linked note opened from its detail.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, signInFirstUser, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');
const { checkViews } = require('./layout.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.7' }); });
after(async () => { if (service) await service.close(); });

const pad = (n) => String(n).padStart(2, '0');
const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const { invoke, labels } = channelCalls(ctx);
const windowOf = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const day = (js) => ctx.channel.eval('desktop-day', js);
const ready = (label, global) => until(async () => {
  try { return await ctx.channel.eval(label, `return document.readyState === 'complete' && typeof ${global} === 'object'`); } catch (_) { return false; }
}, { what: `${label} page`, timeoutMs: 15000 });
const stderrSince = (mark) => ctx.program.stderr().slice(mark);

const signIn = () => signInFirstUser(ctx, service);

// The day page's clock set to `hh:mm:ss` of today, running on from there:
// the page's own timers see the wall time a user would at that moment.
const setPageClock = (hh, mm, ss) => day(`
  const Real = window.__realDate || Date;
  window.__realDate = Real;
  const t = new Real(); t.setHours(${hh}, ${mm}, ${ss}, 0);
  const offset = t.getTime() - Real.now();
  class Shifted extends Real {
    constructor(...a) { if (a.length) super(...a); else super(Real.now() + offset); }
    static now() { return Real.now() + offset; }
  }
  window.Date = Shifted;
  return true`);

test('the day page runs the chime: on the hour and on the half hour it shows its card', async () => {
  await signIn();
  assert.equal(await day('return typeof Chime'), 'object');
  assert.equal(await day('return Chime.startWatcher()'), false, 'already started by the page');
  await day(`Chime.saveSettings(Object.assign(Chime.loadSettings(), { hourly: true, halfHour: true, showCard: true, playSound: true,
    cardStyle: 'capsule-lines', cardPersona: 'capsule-lines' })); return true`);

  for (const [hh, mm, want] of [[9, 59, '10:00'], [10, 29, '10:30']]) {
    const mark = ctx.program.stderr().length;
    await setPageClock(hh, mm, 58);
    await until(async () => stderrSince(mark).includes(`[chime-rs] show_chime_popup request time=${want} style=capsule-lines`),
      { what: `chime at ${want}`, timeoutMs: 8000 });
    await ready('chime-popup', 'ChimePopup');
    const card = await windowOf('chime-popup');
    assert.equal(card.visible, true, want);
    assert.match(card.url, new RegExp(`time=${want.replace(':', '%3A')}`));
    assert.equal(await ctx.channel.eval('chime-popup', 'return document.body.dataset.style'), 'capsule-lines');
    await until(() => stderrSince(mark).includes(`[chime-js] show_chime_popup ok time=${want}`), { what: 'the page heard the answer' });
    await invoke('helper', 'close_chime_popup');
    await until(async () => !(await labels()).includes('chime-popup'), { what: 'card closed' });
  }
  await day('window.Date = window.__realDate; return true');
});

test('the alarm sound\'s bytes come from the program\'s assets, by ranges too, load in an audio element and play; the reminder logs its play', async () => {
  // The media player has no source for the program's own scheme (it reports
  // MediaError 4 at once); the popup plays the asset's bytes from a blob:.
  const heard = await day(`
    const whole = await fetch('sounds/urge_alarm.wav');
    const bytes = await whole.blob();
    const part = await fetch('sounds/urge_alarm.wav', { headers: { Range: 'bytes=8-11' } });
    const a = new Audio(URL.createObjectURL(bytes));
    const loaded = await new Promise((resolve) => {
      a.addEventListener('loadedmetadata', () => resolve('metadata'));
      a.addEventListener('error', () => resolve('error ' + (a.error && a.error.code) + ' ' + (a.error && a.error.message)));
      setTimeout(() => resolve('timeout'), 10000);
      a.load();
    });
    let played;
    try { a.volume = 0; await a.play(); played = 'played'; } catch (e) { played = e.name + ': ' + e.message; }
    a.pause();
    return { loaded, readyState: a.readyState, error: a.error ? a.error.code : null, duration: a.duration, played,
      part: [part.status, part.headers.get('content-range'), await part.text()],
      whole: [whole.status, whole.headers.get('content-type'), whole.headers.get('accept-ranges'), Number(whole.headers.get('content-length')), bytes.size] };`,
  20000);
  assert.equal(heard.loaded, 'metadata', JSON.stringify(heard));
  assert.ok(heard.readyState >= 1);
  assert.equal(heard.error, null);
  assert.ok(heard.duration > 0);
  assert.equal(heard.played, 'played');
  assert.deepEqual(heard.whole.slice(0, 4), [200, 'audio/x-wav', 'bytes', heard.whole[4]]);
  assert.deepEqual(heard.part, [206, `bytes 8-11/${heard.whole[4]}`, 'WAVE']);

  const mark = ctx.program.stderr().length;
  assert.equal(await invoke('helper', 'show_reminder_popup', { title: '交周报', time: '', description: '', todoId: '', reminderId: 'r-sound',
    isAssignment: false }), null);
  const line = await until(() => {
    const m = /\[pin-js\] \[reminder-audio\] source=revealed-data [^\n]*/.exec(stderrSince(mark));
    return m && m[0];
  }, { what: 'reminder-audio line', timeoutMs: 15000 });
  assert.doesNotMatch(line, /failed/, line);
  await invoke('helper', 'close_reminder_popup', { reminderId: 'r-sound' });
});

test('a habit with the service\'s numeric id opens its workbench from the day widget, the month widget and today focus', async () => {
  const user = service.state.users[0];
  const today = ymd(new Date());
  service.state.habits.push({ id: 501, title: '喝八杯水', icon: '💧', period_kind: 'daily', checkin_mode: 'accumulate', target_count: 8,
    target_unit: '杯', today_count_value: 0, today_done: false, current_streak: 2 });
  service.state.todos.push({ id: 7001, title: '喝八杯水', is_habit: 1, habit_id: 501, start_time: `${today}T08:00:00`,
    habit_execution_time: '08:00', habit_timeline_times: ['08:00'], habit_occurrence_done: false, occurrence_date: today,
    status: 'pending', created_by_id: user.user_id });
  const opened = async (from) => {
    const w = await until(() => windowOf('habit-workbench'), { what: `workbench from ${from}`, timeoutMs: 10000 });
    assert.match(w.url, /[?&]habit=501(&|$)/, from);
    await invoke('helper', 'close_habit_workbench');
    await until(async () => !(await labels()).includes('habit-workbench'), { what: 'workbench closed' });
  };

  // The day widget: a click on the habit on the timeline.
  await day('await DesktopDay.refresh(); return true');
  await until(() => day("return !!document.querySelector('#timeline .todo-item[data-id=\"7001\"]')"), { what: 'habit on the timeline' });
  await day("document.querySelector('#timeline .todo-item[data-id=\"7001\"]').click(); return true");
  await opened('the day widget');
  // The habit also stands in the quadrants, which count what the source chips count.
  const wait = 'await new Promise((r) => setTimeout(r, 300))';
  assert.deepEqual(await checkViews(ctx.channel, 'desktop-day', [
    { name: 'quadrants with a habit', show: `DesktopDay.setViewMode('quad'); ${wait}` },
  ]), []);
  assert.equal(await day("return !!document.querySelector('.quad .quad-item[data-id=\"7001\"]')"), true);
  await day("DesktopDay.setViewMode('day'); return true");

  // The month widget: a double click on the habit in today's cell.
  await day("document.getElementById('monthToggle').click(); return true");
  await ready('desktop-month', 'DesktopMonth');
  const month = (js) => ctx.channel.eval('desktop-month', js);
  await until(() => month("return !!document.querySelector('.mc-todo[data-id=\"7001\"]')"), { what: 'habit in the month', timeoutMs: 15000 });
  await month("document.querySelector('.mc-todo[data-id=\"7001\"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return true");
  await opened('the month widget');
  await invoke('helper', 'close_desktop_month_view', { userInitiated: true });

  // Today focus: the habit row, with the service's goal and amount.
  assert.equal(await invoke('helper', 'open_today_focus'), null);
  await ready('today-focus', 'Home');
  const home = (js) => ctx.channel.eval('today-focus', js);
  await until(() => home("return !!document.querySelector('.tf-metric[data-kind=\"habit\"]')"), { what: 'counters', timeoutMs: 15000 });
  await home("document.querySelector('.tf-metric[data-kind=\"habit\"]').click(); return true");
  await until(() => home("return document.querySelectorAll('#tfList .tf-row').length === 1"), { what: 'habit row' });
  assert.match(await home("return document.querySelector('#tfList .tf-row').textContent"), /0\/8/);
  assert.deepEqual(await checkViews(ctx.channel, 'today-focus', [{ name: 'habit list', show: wait }]), []);
  await home("document.querySelector('#tfList .tf-row').click(); return true");
  await opened('today focus');
  assert.doesNotMatch(ctx.program.stderr(), /invalid type: integer/);
  await invoke('helper', 'close_today_focus_window');
});

test('a completed team task with the service\'s numeric ids opens its linked note from the task detail', async () => {
  const user = service.state.users[0];
  const member = (user_id, nickname, role) => ({ user_id, nickname, username: nickname.toLowerCase(), role });
  const at = new Date(Date.now() - 3600000).toISOString();
  service.state.notes.set('n31', { id: 'n31', title: '验收记录', content_html: '<p>全部通过</p>', tags: '', attachments: [], size_bytes: 12,
    is_pinned: 0, is_owner: true, can_share: true, readonly: false, comment_count: 0, created_at: at, updated_at: at });
  service.state.teamModel.teams.set(21, { id: 21, name: '产品组', code: '10000021', unread: [],
    members: [member(user.user_id, 'Alice', 'owner'), member(3, 'Lily', 'member')],
    tasks: [{ id: 31, team_id: 21, title: '更新帮助文档', status: 'completed', assignment_state: 'accepted', created_by_id: user.user_id,
      created_at: at, start_time: at, assignments: [{ id: 311, assignee_id: 3, assignment_state: 'accepted', status: 'completed',
        dispatched_at: at, completed_at: at, result_note: '已更新', linked_note_id: 'n31', linked_note_permission: 'view' }] }] });
  await ctx.channel.eval('helper', "localStorage.setItem('team_v2_last_id', '21'); return true");

  assert.equal(await invoke('helper', 'show_team_window'), null);
  await until(async () => { try { return await ctx.channel.eval('team', "return !!document.querySelector('.tp-row[data-task-id=\"31\"]')"); } catch (_) { return false; } },
    { what: 'the task row', timeoutMs: 15000 });
  await ctx.channel.eval('team', "document.querySelector('.tp-row[data-task-id=\"31\"]').click(); return true");
  const detail = (js) => ctx.channel.eval('team-task-detail', js);
  await until(async () => { try { return await detail("return !!document.querySelector('.td-row[data-assignment-id=\"311\"]')"); } catch (_) { return false; } },
    { what: 'the assignment row', timeoutMs: 15000 });
  const link = await until(() => detail(`const b = [...document.querySelectorAll('.td-row[data-assignment-id="311"] .td-link')].find((x) => x.textContent === I18n.t('team.td.note.open_linked'));
    if (b) b.click(); return !!b;`), { what: 'the linked note button' });
  assert.equal(link, true);
  await ready('note-editor', 'NoteEditorPage');
  const opened = await until(async () => {
    try { return await ctx.channel.eval('note-editor', 'return NoteEditorPage.note && NoteEditorPage.note.id === \'n31\' ? window.__NOTE_EDITOR_CTX__ : false'); } catch (_) { return false; }
  }, { what: 'the linked note in the editor', timeoutMs: 15000 });
  assert.equal(opened.taskAssignmentId, '311');
  assert.equal(opened.taskNoteRole, 'completion');
  assert.doesNotMatch(ctx.program.stderr(), /invalid type: integer/);
  assert.deepEqual(await detail("return [...document.querySelectorAll('.ztoast-msg')].map((n) => n.textContent)"), []);
});
