'use strict';
// The service calls of the notes pages: notes, attachments (multipart, with
// the retry headers on failures), signed URLs and bytes, reminders, the
// quota, share members, invitations, hidden shares, team shares, public links
// and comments. `state.notes` holds the
// notes by id, `state.attachments` the attachment bytes by id; `state.notesFail`
// maps "METHOD path" to a list of failures answered first, one per call, each
// [status, detail, headers].
function parseMultipart(req) {
  const type = req.headers['content-type'] || '';
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(type);
  if (!m || !req.rawBytes) return null;
  const boundary = Buffer.from(`--${m[1] || m[2]}`);
  const parts = {};
  let at = req.rawBytes.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length;
    if (req.rawBytes.slice(start, start + 2).toString() === '--') break;
    const next = req.rawBytes.indexOf(boundary, start);
    if (next < 0) break;
    const part = req.rawBytes.slice(start + 2, next - 2);
    const split = part.indexOf('\r\n\r\n');
    const head = part.slice(0, split).toString('utf8');
    const data = part.slice(split + 4);
    const name = /name="([^"]*)"/.exec(head);
    const file = /filename="([^"]*)"/.exec(head);
    const ctype = /content-type:\s*([^\r\n]+)/i.exec(head);
    if (name) parts[name[1]] = file ? { fileName: file[1], type: ctype ? ctype[1].trim() : '', data } : data.toString('utf8');
    at = next;
  }
  return parts;
}

function createNotesService(state) {
  state.notes = new Map();
  state.attachments = new Map();
  state.noteReminders = [];
  state.notesShared = [];
  state.notesInvitations = [];
  state.notesHidden = [];
  state.notesQuota = { used_mb: 10, pool_mb: 500, plan: 'free', audio_seconds: 120, share_allowed_days: [1, 7, 30] };
  state.notesFail = {};
  // Sharing: the user's own teams, team shares, public links and comments by note id.
  state.notesTeams = [];
  state.noteTeamShares = [];
  state.notePublicShares = [];
  state.noteComments = new Map();
  state.noteSeq = 0;
  const now = () => new Date().toISOString();
  const plainOf = (html) => String(html || '').replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 240);

  const noteOut = (n) => Object.assign({}, n, { plain_preview: plainOf(n.content_html) });
  const listItem = (n) => {
    const out = noteOut(n);
    delete out.content_html;
    return out;
  };
  const find = (m) => state.notes.get(decodeURIComponent(m[1]));

  const ROUTES = [
    ['GET', /^\/api\/notes$/, (m, body, req, url) => {
      const limit = Number(url.searchParams.get('limit')) || 100;
      const items = [...state.notes.values()].map(listItem).slice(0, limit);
      return [200, { items, total: state.notes.size }];
    }],
    ['GET', /^\/api\/me\/notes-shared-to-me$/, () => [200, { items: state.notesShared }]],
    ['POST', /^\/api\/notes$/, (m, body) => {
      const id = `note-${++state.noteSeq}`;
      const n = { id, title: body.title || '', content_html: body.content_html || '', tags: body.tags || '', attachments: [],
        size_bytes: 0, is_pinned: 0, is_copy: false, is_owner: true, can_share: true, readonly: false, comment_count: 0,
        created_at: now(), updated_at: now() };
      state.notes.set(id, n);
      return [200, noteOut(n)];
    }],
    ['GET', /^\/api\/notes\/([^/]+)$/, (m) => {
      const n = find(m);
      return n ? [200, noteOut(n)] : [404, { detail: '笔记不存在' }];
    }],
    ['PUT', /^\/api\/notes\/([^/]+)$/, (m, body) => {
      const n = find(m);
      if (!n) return [404, { detail: '笔记不存在' }];
      for (const k of ['title', 'content_html', 'is_pinned', 'tags']) if (k in body) n[k] = body[k];
      n.updated_at = now();
      return [200, noteOut(n)];
    }],
    ['DELETE', /^\/api\/notes\/([^/]+)$/, (m) => {
      const id = decodeURIComponent(m[1]);
      if (!state.notes.delete(id)) return [404, { detail: '笔记不存在' }];
      state.noteReminders = state.noteReminders.filter((r) => r.note.id !== id);
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/duplicate$/, (m) => {
      const n = find(m);
      if (!n) return [404, { detail: '笔记不存在' }];
      const id = `note-${++state.noteSeq}`;
      const copy = Object.assign({}, n, { id, is_copy: true, attachments: [...n.attachments], created_at: now(), updated_at: now() });
      state.notes.set(id, copy);
      return [200, noteOut(copy)];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/attachments$/, (m, body, req) => {
      const n = find(m);
      if (!n) return [404, { detail: '笔记不存在' }];
      const parts = parseMultipart(req);
      if (!parts || !parts.file || typeof parts.file !== 'object') return [400, { detail: 'no file' }];
      const id = `att-${++state.noteSeq}`;
      const att = { id, kind: parts.kind || 'file', file_name: parts.file.fileName, mime: parts.file.type,
        size_bytes: parts.file.data.length, created_at: now(), duration_ms: Number(parts.duration_ms) || 0 };
      n.attachments.push(att);
      state.attachments.set(id, { bytes: parts.file.data, type: parts.file.type, fields: parts });
      return [200, att];
    }],
    ['DELETE', /^\/api\/notes\/([^/]+)\/attachments\/([^/]+)$/, (m) => {
      const n = find(m);
      const attId = decodeURIComponent(m[2]);
      if (n) n.attachments = n.attachments.filter((a) => a.id !== attId);
      state.attachments.delete(attId);
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/notes\/attachments\/([^/]+)\/url$/, (m, body, req) => {
      const id = decodeURIComponent(m[1]);
      if (!state.attachments.has(id)) return [404, { detail: 'no such attachment' }];
      const base = `http://${req.headers.host}/api/notes/attachments/${encodeURIComponent(id)}/bytes`;
      return [200, { url: base, thumb_url: base }];
    }],
    ['GET', /^\/api\/notes\/attachments\/([^/]+)\/bytes$/, (m) => {
      const a = state.attachments.get(decodeURIComponent(m[1]));
      return a ? [200, a.bytes, { 'Content-Type': a.type || 'application/octet-stream' }] : [404, { detail: 'no such attachment' }];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/reminders$/, (m, body) => {
      const n = find(m);
      if (!n) return [404, { detail: '笔记不存在' }];
      const r = { id: `rem-${++state.noteSeq}`, due_at: new Date(Date.now() + (Number(body.delay_minutes) || 1) * 60000).toISOString(),
        preset: body.preset, note: { id: n.id, title: n.title, plain_preview: plainOf(n.content_html) } };
      state.noteReminders.push(r);
      n.has_reminder = true;
      return [200, r];
    }],
    ['DELETE', /^\/api\/notes\/reminders\/([^/]+)$/, (m) => {
      const id = decodeURIComponent(m[1]);
      state.noteReminders = state.noteReminders.filter((r) => r.id !== id);
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/me\/note-reminders$/, () => [200, state.noteReminders]],
    ['GET', /^\/api\/me\/notes-quota$/, () => [200, state.notesQuota]],
    ['GET', /^\/api\/me\/notes-pending-invitations$/, () => [200, { items: state.notesInvitations }]],
    ['GET', /^\/api\/me\/notes-shared-hidden$/, () => [200, { items: state.notesHidden }]],
    ['POST', /^\/api\/notes\/share-members\/([^/]+)\/(accept|reject|hide|unhide)$/, (m) => {
      const id = decodeURIComponent(m[1]);
      state.notesInvitations = state.notesInvitations.filter((i) => i.share_member_id !== id);
      if (m[2] === 'unhide') state.notesHidden = state.notesHidden.filter((i) => i.share_member_id !== id);
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/me\/owned-teams-for-share$/, () => [200, { items: state.notesTeams }]],
    ['GET', /^\/api\/notes\/([^/]+)\/team-shares$/, (m) => {
      const id = decodeURIComponent(m[1]);
      return [200, { items: state.noteTeamShares.filter((s) => s.note_id === id && !s.revoked) }];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/team-share$/, (m, body) => {
      const id = decodeURIComponent(m[1]);
      if (!find(m)) return [404, { detail: '笔记不存在' }];
      state.noteTeamShares = state.noteTeamShares.filter((s) => !(s.note_id === id && String(s.team_id) === String(body.team_id)));
      const share = { share_id: `ts-${++state.noteSeq}`, note_id: id, team_id: body.team_id, member_ids: body.member_user_ids || [], notify: !!body.notify,
        member_statuses: {} };
      state.noteTeamShares.push(share);
      return [200, share];
    }],
    ['POST', /^\/api\/notes\/team-shares\/([^/]+)\/revoke$/, (m) => {
      const share = state.noteTeamShares.find((s) => s.share_id === decodeURIComponent(m[1]));
      if (!share) return [404, { detail: '分享不存在' }];
      share.revoked = true;
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/notes\/([^/]+)\/shares$/, (m) => {
      const id = decodeURIComponent(m[1]);
      return [200, { items: state.notePublicShares.filter((s) => s.note_id === id) }];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/share$/, (m, body) => {
      if (!find(m)) return [404, { detail: '笔记不存在' }];
      const share = { id: `ps-${++state.noteSeq}`, note_id: decodeURIComponent(m[1]), token: `pub${state.noteSeq}`, scope: body.scope || 'public_web',
        expires_days: Number(body.expires_days) || 0, revoked: false };
      state.notePublicShares.push(share);
      return [200, share];
    }],
    ['POST', /^\/api\/notes\/shares\/([^/]+)\/revoke$/, (m) => {
      const share = state.notePublicShares.find((s) => s.id === decodeURIComponent(m[1]));
      if (!share) return [404, { detail: '分享不存在' }];
      share.revoked = true;
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/notes\/([^/]+)\/comments$/, (m, body, req, url) => {
      const list = state.noteComments.get(decodeURIComponent(m[1])) || [];
      const limit = Number(url.searchParams.get('limit')) || 50;
      return [200, { items: list.slice(-limit).reverse() }];
    }],
    ['POST', /^\/api\/notes\/([^/]+)\/comments$/, (m, body) => {
      const n = find(m);
      if (!n) return [404, { detail: '笔记不存在' }];
      const content = String(body.content || '');
      if (!content.trim() || [...content].length > 200) return [422, { detail: '评论太长啦,精简到 200 字以内吧' }];
      const list = state.noteComments.get(n.id) || [];
      list.push({ id: `c-${++state.noteSeq}`, author_name: '测试用户', content, quote_text: body.quote_text || '', created_at: now() });
      state.noteComments.set(n.id, list);
      n.comment_count = list.length;
      return [200, list[list.length - 1]];
    }],
  ];

  // The signed URL's bytes are fetched without the token, as a browser would.
  const PUBLIC = /^\/api\/notes\/attachments\/[^/]+\/bytes$/;

  return (req, body, url, authed) => {
    for (const [method, re, handle] of ROUTES) {
      const m = req.method === method && re.exec(url.pathname);
      if (!m) continue;
      if (!authed && !PUBLIC.test(url.pathname)) return [401, { detail: 'expired' }];
      const queue = state.notesFail[`${method} ${url.pathname}`];
      if (queue && queue.length) {
        const [status, detail, headers] = queue.shift();
        return [status, { detail }, headers || {}];
      }
      return handle(m, body, req, url);
    }
    return null;
  };
}

module.exports = { createNotesService, parseMultipart };
