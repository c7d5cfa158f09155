/* The edit-to-do popup's model: the window data, the current user, the
 * derived flags that pick the face, the limits, the lead times, and the
 * formats (times, delta tags, file sizes) the faces share. */
(() => {
  'use strict';

  const { storage } = window.PageKit;

  // The installed program's service, when the window data names none.
  const DEFAULT_SERVER_URL = String(window.__NORLET_SERVICE__ || '');
  const LIMITS = { title: 100, description: 500, reason: 200, note: 300 };
  const LEAD_TIMES = [-1, 0, 5, 10, 15, 30, 60, 120, 1440];
  const DEFAULT_LEAD = 5;
  const THEMES = ['dark', 'harbor', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'ink', 'lilac', 'mountain'];
  const TOKEN_NAME = /^--[A-Za-z0-9-]+$/;

  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});

  const readData = () => {
    const data = obj(window.__EDIT_TODO_DATA__);
    return { todo: obj(data.todo), token: str(data.token), serverUrl: str(data.serverUrl) || DEFAULT_SERVER_URL };
  };

  const currentUserId = () => {
    try {
      const info = JSON.parse(storage.get('user_info') || 'null');
      if (!info || typeof info !== 'object') return '';
      return str(info.user_id ?? info.id);
    } catch (_) {
      return '';
    }
  };

  const collapse = (s) => str(s).replace(/\s+/g, '');

  const flagsOf = (todo, me) => {
    const assignee = str(todo.assignee_id);
    const creator = str(todo.created_by_id);
    const received = !!me && assignee === me && !!creator && creator !== me;
    const dispatched = !!me && creator === me && !!assignee && assignee !== me;
    const dispatchTask = received || dispatched;
    const completed = todo.status === 'completed';
    const forcedDetail = todo._open_mode === 'detail';
    const detailActions = forcedDetail && todo._detail_actions === true && !dispatchTask && !completed;
    const create = todo._create_mode === true;
    const readOnly = received || completed || forcedDetail;
    const dayViewDetail = readOnly && (todo._open_source === 'dayView' || (todo._theme_tokens !== undefined && todo._theme_tokens !== null));
    const personalDayViewDetail = dayViewDetail && !dispatchTask;
    const desc = str(todo.description).trim();
    const showDescription = !!desc && collapse(desc) !== collapse(todo.title);
    return { received, dispatched, dispatchTask, completed, forcedDetail, detailActions, create, readOnly, dayViewDetail,
      personalDayViewDetail, showDescription };
  };

  // Characters are code points: an emoji counts once.
  const codePoints = (s) => Array.from(str(s)).length;
  const cut = (s, max) => Array.from(str(s)).slice(0, max).join('');

  const leadOf = (todo) => {
    const n = Number(todo.remind_before);
    return typeof todo.remind_before === 'number' || (str(todo.remind_before) !== '' && Number.isFinite(n))
      ? (LEAD_TIMES.includes(n) ? n : DEFAULT_LEAD)
      : DEFAULT_LEAD;
  };

  const two = (n) => String(n).padStart(2, '0');
  const parse = (text) => {
    if (!text) return null;
    const d = new Date(text);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  // For the datetime-local input.
  const inputTime = (text) => {
    const d = parse(text);
    return d ? `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}` : '';
  };
  // The timelines: year/month/day hours:minutes, "—" when missing.
  const stepTime = (text) => {
    const d = parse(text);
    return d ? `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}` : '—';
  };

  // The delta tag of a completion against the due time: [key, n] or null.
  const deltaTag = (completedAt, due) => {
    const c = parse(completedAt);
    const d = parse(due);
    if (!c || !d) return null;
    const diffMs = c.getTime() - d.getTime();
    if (Math.abs(diffMs) < 60000) return ['edit_todo.delta.on_time', null];
    const minutes = Math.round(Math.abs(diffMs) / 60000);
    const late = diffMs > 0;
    if (minutes >= 1440) return [late ? 'edit_todo.delta.late_days' : 'edit_todo.delta.early_days', Math.round(minutes / 1440)];
    if (minutes >= 60) return [late ? 'edit_todo.delta.late_hours' : 'edit_todo.delta.early_hours', Math.round(minutes / 60)];
    return [late ? 'edit_todo.delta.late_minutes' : 'edit_todo.delta.early_minutes', minutes];
  };

  const MIB = 1024 * 1024;
  const sizeText = (bytes) => {
    const n = Math.max(0, Number(bytes) || 0);
    if (n >= MIB) return `${(n / MIB).toFixed(1)} MB`;
    return `${Math.round(n / 1024)} KB`;
  };

  // A relative service path gets the server address; an absolute one stays.
  const absoluteUrl = (serverUrl, url) => (/^https?:\/\//i.test(str(url)) ? str(url) : `${str(serverUrl).replace(/\/+$/, '')}/${str(url).replace(/^\/+/, '')}`);

  // Only names shaped like custom properties, each set on its own.
  const applyThemeTokens = (target, tokens) => {
    const map = obj(tokens);
    for (const name of Object.keys(map)) {
      if (TOKEN_NAME.test(name)) target.style.setProperty(name, str(map[name]));
    }
  };

  window.EditTodoModel = {
    DEFAULT_SERVER_URL, LIMITS, LEAD_TIMES, DEFAULT_LEAD, THEMES, str, obj, readData, currentUserId, flagsOf, codePoints, cut,
    leadOf, inputTime, stepTime, deltaTag, sizeText, absoluteUrl, applyThemeTokens, parse, collapse,
  };
})();
