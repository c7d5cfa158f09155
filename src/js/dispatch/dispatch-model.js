/* DispatchModel: the dispatch page's rules without the page: where the
 * context comes from, the primary button's state, the default due, the
 * description's insertion limit, names and times. */
(() => {
  'use strict';

  const THEMES = ['dark', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'harbor', 'ink', 'lilac', 'mountain'];
  const CTX_KEY = '__DISPATCH_CTX__';
  const LIMITS = { description: 120, title: 80, notes: 500 };

  const given = (v) => v !== undefined && v !== null && v !== '';
  const str = (v) => (given(v) ? String(v) : '');
  const pad = (n) => String(n).padStart(2, '0');

  const parseCtx = (v) => {
    if (v && typeof v === 'object') return v;
    if (typeof v !== 'string' || !v) return null;
    try {
      const o = JSON.parse(v);
      return o && typeof o === 'object' ? o : null;
    } catch (_) { return null; }
  };

  // The global, else sessionStorage, else the `ctx` query; the global's or
  // the query's context is written back so a reload finds it.
  const readContext = (win) => {
    let session = null;
    try { session = win.sessionStorage; } catch (_) { session = null; }
    const write = (ctx) => { try { if (session) session.setItem(CTX_KEY, JSON.stringify(ctx)); } catch (_) { /* full */ } };
    const global = parseCtx(win[CTX_KEY]);
    if (global) { write(global); return global; }
    let stored = null;
    try { stored = session ? parseCtx(session.getItem(CTX_KEY)) : null; } catch (_) { stored = null; }
    if (stored) return stored;
    let query = null;
    try { query = parseCtx(new URLSearchParams(win.location.search).get('ctx')); } catch (_) { query = null; }
    if (query) { write(query); return query; }
    return {};
  };

  const pickTheme = (ctx, query, stored) => {
    const t = str(ctx && ctx.theme) || str(query) || str(stored) || 'dark';
    return THEMES.includes(t) ? t : 'dark';
  };

  // [enabled, key, values] of the primary button, first match.
  const primaryButton = (s) => {
    const smart = s.mode !== 'manual';
    const n = s.recipients;
    if (s.uploading) return [false, 'dispatch.btn.uploading', {}];
    if (s.submitting) return [false, smart ? 'dispatch.btn.sending_ai' : 'dispatch.btn.sending_manual', {}];
    const text = smart ? !!str(s.description).trim() : !!str(s.title).trim();
    if (!text && !n) return [false, smart ? 'dispatch.btn.need_both_ai' : 'dispatch.btn.need_both_manual', {}];
    if (!text) return [false, smart ? 'dispatch.btn.need_desc' : 'dispatch.btn.need_title', {}];
    if (!n) return [false, 'dispatch.btn.need_recipient', {}];
    const verb = smart ? 'ai' : 'manual';
    if (s.attachments > 0) return [true, `dispatch.btn.ready_${verb}_att`, { n, att: s.attachments }];
    return [true, `dispatch.btn.ready_${verb}`, { n }];
  };

  const dateText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const timeText = (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;

  // Before 08:00 today 09:00; from 17:00 tomorrow 09:00; else two hours on, on the hour.
  const defaultDue = (now) => {
    const d = new Date(now.getTime());
    const h = d.getHours();
    if (h < 8) d.setHours(9, 0, 0, 0);
    else if (h >= 17) { d.setDate(d.getDate() + 1); d.setHours(9, 0, 0, 0); } else d.setHours(h + 2, 0, 0, 0);
    return { date: dateText(d), time: timeText(d) };
  };

  // Whether an insertion of `inserted` into `value` with `selected` characters
  // replaced stays within the limit (characters as code points).
  const len = (s) => Array.from(str(s)).length;
  const insertionFits = (value, selected, inserted, limit) =>
    len(value) - len(selected) + len(inserted) <= limit;

  // "YYYY-MM-DDTHH:mm" -> with seconds; a full value stays.
  const withSeconds = (v) => {
    const s = str(v);
    return /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(s) ? `${s}:00` : s;
  };

  // Due time as YYYY-MM-DD HH:mm in local time.
  const dueText = (v) => {
    const s = str(v);
    const m = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(s);
    if (m && !/[zZ]|[+-]\d{2}:?\d{2}$/.test(s)) return `${m[1]} ${m[2]}`;
    const t = new Date(s).getTime();
    if (Number.isNaN(t)) return s;
    const d = new Date(t);
    return `${dateText(d)} ${timeText(d)}`;
  };

  const memberName = (m) => str(m && m.nickname).trim() || str(m && m.username).trim() || str(m && m.user_id);
  const memberLine = (m) => str(m && m.email) || (str(m && m.username) ? `@${m.username}` : '');

  const sessionId = () => `dispatch-${Math.random().toString(36).slice(2, 10)}`;

  // A non-2xx answer's text: a text `detail`, else `message`, else the status.
  const errorText = (body, status) => {
    if (body && typeof body.detail === 'string' && body.detail) return body.detail;
    if (body && typeof body.message === 'string' && body.message) return body.message;
    return `HTTP ${status}`;
  };

  window.DispatchModel = Object.freeze({
    THEMES, CTX_KEY, LIMITS, readContext, pickTheme, primaryButton, defaultDue, insertionFits, withSeconds, dueText,
    dateText, timeText, memberName, memberLine, sessionId, errorText,
  });
})();
