'use strict';
// The task detail's writes over the team model (accept, reject, complete,
// urge, withdraw, re-dispatch, add assignees), the dispatch page's multipart
// attachment upload and the bytes behind signed paths. An id names a task of
// a team's list or one of its assignments. Uploads are kept in `model.uploads`.
const { parseMultipart } = require('./notes-service.js');

function createTeamTaskWrites(model, userOf) {
  model.uploads = [];
  // New assignments are tasks of their own: numeric ids, apart from the seeded ones.
  model.nextAssignmentId = 700000;
  const now = () => new Date().toISOString();
  const find = (raw) => {
    const id = decodeURIComponent(raw);
    for (const team of model.teams.values()) {
      for (const task of team.tasks) {
        if (String(task.id) === id) return { team, task, target: task };
        const a = (task.assignments || []).find((x) => String(x.id) === id);
        if (a) return { team, task, target: a };
      }
    }
    return null;
  };
  const WRITES = {
    accept: ({ target }) => Object.assign(target, { assignment_state: 'accepted', accepted_at: now() }),
    reject: ({ team, task, target }, body) => {
      Object.assign(target, { assignment_state: 'rejected', reject_reason: body.reason, updated_at: now() });
      // A member's own task leaves his list once rejected.
      if (target === task && !Array.isArray(task.assignments)) team.tasks = team.tasks.filter((t) => t !== task);
    },
    'complete-assignment': ({ target }, body) => Object.assign(target, { status: 'completed', completed_at: now(),
      result_note: body.result_note, linked_note_id: body.linked_note_id, linked_note_permission: body.linked_note_permission }),
    urge: ({ task, target }, body, user) => {
      const at = now();
      target.urge_events = (target.urge_events || []).concat([{ urged_at: at, urger_user_id: user && user.user_id }]);
      task.urged_at = at;
      task.urged_count = (task.urged_count || 0) + 1;
    },
    withdraw: ({ task, target }) => {
      task.assignments = (task.assignments || []).filter((a) => a !== target);
      if (!task.assignments.length) task.assignment_state = 'reclaimed';
    },
    're-dispatch': ({ target }, body) => Object.assign(target, { assignee_id: body.assignee_id, assignment_state: 'pending',
      status: 'pending', dispatched_at: now() }),
    'assign-batch': ({ task }, body) => {
      const ids = Array.isArray(body.assignee_ids) ? body.assignee_ids : [];
      task.assignments = (task.assignments || []).concat(ids.map((uid) => ({ id: model.nextAssignmentId++,
        assignee_id: uid, assignment_state: 'pending', status: 'pending', dispatched_at: now() })));
      return { assigned_count: ids.length };
    },
  };

  return (req, body, url) => {
    // Attachment bytes behind the signed paths.
    if (req.method === 'GET' && url.pathname.startsWith('/files/')) {
      return [200, Buffer.from(`bytes of ${decodeURIComponent(url.pathname.slice(7))}`), { 'Content-Type': 'application/octet-stream' }];
    }
    if (req.method !== 'POST') return null;
    if (url.pathname === '/api/dispatch/attachments') {
      const parts = parseMultipart(req) || {};
      const file = parts.file;
      if (!file || typeof file === 'string') return [400, { detail: 'file missing' }];
      const key = `dispatch/${model.uploads.length + 1}/${file.fileName}`;
      model.uploads.push({ key, fileName: file.fileName, type: file.type, size: file.data.length, kind: parts.kind,
        auth: req.headers.authorization || '' });
      return [200, { oss_key: key, signed_url: `/files/${encodeURIComponent(key)}`, mime_type: file.type, file_name: file.fileName }];
    }
    const m = /^\/api\/todos\/([^/]+)\/(accept|reject|complete-assignment|urge|withdraw|re-dispatch|assign-batch)$/.exec(url.pathname);
    if (!m) return null;
    const found = find(m[1]);
    if (!found) return null;
    const fail = model.failWrites && model.failWrites[m[2]];
    if (fail) return [fail[0], fail[1]];
    const answer = WRITES[m[2]](found, body || {}, userOf(req));
    return [200, answer && answer.assigned_count !== undefined ? answer : { ok: true }];
  };
}

module.exports = { createTeamTaskWrites };
