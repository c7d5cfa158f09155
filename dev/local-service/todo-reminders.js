'use strict';
// The service's own notices about the user's to-dos: `reminder_triggered` at
// a to-do's reminder time (its start less `remind_before` minutes; -1 or no
// number means no reminder), again after a snooze, and `todo.overdue` once a
// still open to-do's end (else its start) lies OVERDUE_AFTER_MS behind. Each
// goes out as a pending notification, so a page that was away replays it.
// Only to-dos made or changed through the service are watched (the seeded
// history is not replayed). A once-a-second check looks at them; what it sent
// is kept in `state.reminderPlan`, so a restart does not send it again.
const OVERDUE_AFTER_MS = 10 * 60000;
// A reminder missed while the service was down still comes when it is this fresh.
const LATE_LIMIT_MS = 24 * 3600000;
const CHECK_EVERY_MS = 1000;

const pad = (n) => String(n).padStart(2, '0');
const localText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:00`;
// The service's times are local times without a zone, as the pages send them.
const parse = (text) => {
  const d = text ? new Date(String(text)) : null;
  return d && Number.isFinite(d.getTime()) ? d : null;
};

function createTodoReminders(state, pushEvent, changed) {
  state.reminderPlan = { watched: {}, fired: {}, overdue: {}, snoozed: [] };
  state.nextReminderId = 1;

  const plan = () => state.reminderPlan;
  const open = (t) => t && t.status !== 'completed' && !t.is_habit;
  const todoOf = (id) => state.todos.find((t) => String(t.id) === String(id));
  const reminderIdOf = (key) => {
    if (!plan().fired[key]) plan().fired[key] = { id: state.nextReminderId++, sent: false };
    return plan().fired[key];
  };

  const send = (t, reminderId, when) => {
    const id = state.nextPendingId++;
    pushEvent('reminder_triggered', {
      reminder: { id: reminderId, remind_time: localText(when), todo_id: t.id },
      todo: { id: t.id, title: t.title, start_time: t.start_time || null, description: t.description || null,
        linked_note_id: t.linked_note_id || null, voice_note_id: t.voice_note_id || null },
    }, id);
  };

  // One pass: what is due now goes out. Answers whether anything was sent.
  function tick(now = new Date()) {
    let sent = false;
    for (const t of state.todos) {
      if (!open(t) || !plan().watched[t.id]) continue;
      const start = parse(t.start_time);
      if (!start) continue;
      const before = Number(t.remind_before);
      if (t.remind_before !== null && t.remind_before !== undefined && Number.isFinite(before) && before >= 0) {
        const when = new Date(start.getTime() - before * 60000);
        const key = `${t.id}|${localText(when)}`;
        const late = now - when;
        if (late >= 0 && late < LATE_LIMIT_MS && !(plan().fired[key] && plan().fired[key].sent)) {
          const r = reminderIdOf(key);
          r.sent = true;
          send(t, r.id, when);
          sent = true;
        }
      }
      const end = parse(t.end_time) || start;
      const overdueKey = `${t.id}|${t.start_time}|${t.end_time || ''}`;
      if (now - end >= OVERDUE_AFTER_MS && now - end < LATE_LIMIT_MS && !plan().overdue[overdueKey]) {
        plan().overdue[overdueKey] = true;
        t.is_overdue = true;
        pushEvent('todo.overdue', { todo_id: t.id, title: t.title, start_time: t.start_time, end_time: t.end_time || null,
          is_assignment: false, linked_note_id: t.linked_note_id || null }, state.nextPendingId++);
        sent = true;
      }
    }
    const due = plan().snoozed.filter((s) => now >= new Date(s.at));
    plan().snoozed = plan().snoozed.filter((s) => !due.includes(s));
    for (const s of due) {
      const t = todoOf(s.todo_id);
      if (open(t)) { send(t, s.reminder_id, new Date(s.at)); sent = true; }
    }
    if (sent) changed();
    return sent;
  }

  // The reminder with this id, once more after `minutes`.
  function snooze(reminderId, minutes, now = new Date()) {
    const entry = Object.entries(plan().fired).find(([, r]) => String(r.id) === String(reminderId));
    const fromPending = state.pending.find((p) => p.event === 'reminder_triggered' && String(p.data.reminder.id) === String(reminderId));
    const todoId = entry ? entry[0].split('|')[0] : fromPending && fromPending.data.todo.id;
    dismiss(reminderId);
    if (todoId === undefined || todoId === null) return false;
    const m = Math.min(1440, Math.max(1, Number(minutes) || 5));
    plan().snoozed.push({ reminder_id: Number(reminderId) || reminderId, todo_id: todoId, at: new Date(now.getTime() + m * 60000).toISOString() });
    return true;
  }

  // A dismissed reminder leaves the pending list.
  function dismiss(reminderId) {
    state.pending = state.pending.filter((p) => !(p.event === 'reminder_triggered' && p.data && p.data.reminder
      && String(p.data.reminder.id) === String(reminderId)));
  }

  let timer = null;
  return {
    tick, snooze, dismiss,
    watch(todo) { if (todo && todo.id !== undefined) plan().watched[todo.id] = true; },
    start() { if (!timer) { timer = setInterval(() => tick(), CHECK_EVERY_MS); timer.unref(); } },
    stop() { if (timer) clearInterval(timer); timer = null; },
  };
}

module.exports = { createTodoReminders, OVERDUE_AFTER_MS };
