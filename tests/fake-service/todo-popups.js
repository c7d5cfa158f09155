'use strict';
// The service calls of the reminder popup and the edit-to-do popup: reminder
// dismiss and snooze, to-do complete, create and update, task and team
// answers and acknowledgements, habit check-ins, pending notifications, and
// voice note bytes. `state.popupTodos` holds the to-dos by id; `state.voiceNotes`
// maps a voice note id to its bytes; `state.popupFail` maps a path to a status
// answered instead, once.
function createTodoPopups(state) {
  state.popupTodos = new Map();
  state.voiceNotes = new Map();
  state.popupFail = {};

  const ROUTES = [
    ['POST', /^\/api\/todos\/reminders\/[^/]+\/(dismiss|snooze)$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/todos\/([^/]+)\/mark-complete$/, (m) => {
      const todo = state.popupTodos.get(decodeURIComponent(m[1]));
      // Only a pending to-do moves: a second call never reopens a completed one.
      if (todo && todo.status !== 'completed') todo.status = 'completed';
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/todos\/[^/]+\/(complete-assignment|accept|reject)$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/teams\/(invitations|join-requests)\/[^/]+\/(accept|reject)$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/tasks\/[^/]+\/ack$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/habits\/[^/]+\/checkin$/, () => [200, { ok: true }]],
    ['DELETE', /^\/api\/notifications\/pending$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/todos$/, (m, body) => {
      const id = `todo-${state.popupTodos.size + 1}`;
      const todo = Object.assign({ status: 'pending' }, body, { id });
      state.popupTodos.set(id, todo);
      return [201, todo];
    }],
    ['PUT', /^\/api\/todos\/([^/]+)$/, (m, body) => {
      const id = decodeURIComponent(m[1]);
      const todo = Object.assign(state.popupTodos.get(id) || { status: 'pending' }, body, { id });
      state.popupTodos.set(id, todo);
      return [200, todo];
    }],
    ['GET', /^\/api\/voice-notes\/([^/]+)\/audio$/, (m) => {
      const bytes = state.voiceNotes.get(decodeURIComponent(m[1]));
      return bytes ? [200, bytes, { 'Content-Type': 'audio/wav' }] : [404, { detail: 'no such voice note' }];
    }],
  ];

  return (req, body, url) => {
    for (const [method, re, handle] of ROUTES) {
      const m = req.method === method && re.exec(url.pathname);
      if (!m) continue;
      const fail = state.popupFail[url.pathname];
      if (fail) {
        delete state.popupFail[url.pathname];
        return [fail, { detail: `failed on request (${fail})` }];
      }
      return handle(m, body);
    }
    return null;
  };
}

module.exports = { createTodoPopups };
