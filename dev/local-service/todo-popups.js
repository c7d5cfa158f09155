'use strict';
// The service calls of the reminder popup and the edit-to-do popup that the
// day data does not answer: reminder dismiss and snooze, task and team
// answers and acknowledgements, habit check-ins, pending notifications, and
// voice note bytes. A dismissed reminder leaves the pending list, a snoozed
// one comes again (todo-reminders.js). The to-dos themselves (create, update, complete) live in
// the one list of the day data, so a to-do made in a popup is the one the
// day page shows. `state.voiceNotes` maps a voice note id to its bytes;
// `state.popupFail` maps a path to a status answered instead, once.
function createTodoPopups(state, reminders) {
  state.voiceNotes = new Map();
  state.popupFail = {};

  const ROUTES = [
    ['POST', /^\/api\/todos\/reminders\/([^/]+)\/(dismiss|snooze)$/, (m, body) => {
      const id = decodeURIComponent(m[1]);
      if (m[2] === 'dismiss') reminders.dismiss(id);
      else reminders.snooze(id, body.delay_minutes);
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/todos\/[^/]+\/(complete-assignment|accept|reject)$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/teams\/(invitations|join-requests)\/[^/]+\/(accept|reject)$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/tasks\/[^/]+\/ack$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/habits\/[^/]+\/checkin$/, () => [200, { ok: true }]],
    ['DELETE', /^\/api\/notifications\/pending$/, () => [200, { ok: true }]],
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
