/* NotesFormat: what the notes list shows of a note (time, size, tags,
 * preview), the merge of own and shared notes, the slim cache, the quota
 * level and the reminder times. */
(() => {
  'use strict';

  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const pad = (n) => String(n).padStart(2, '0');
  const DAY = 86400000;

  const startOfDay = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

  const timeLabel = (iso, now = new Date()) => {
    const d = new Date(iso);
    if (Number.isNaN(d.getTime())) return '';
    const days = Math.round((startOfDay(now) - startOfDay(d)) / DAY);
    if (days <= 0) return t('notes.time.today', { time: `${pad(d.getHours())}:${pad(d.getMinutes())}` });
    if (days === 1) return t('notes.time.yesterday');
    if (days <= 6) return t('notes.time.days_ago', { n: days });
    return `${d.getMonth() + 1}/${d.getDate()}`;
  };

  const sizeLabel = (bytes) => {
    const b = Number(bytes) || 0;
    if (b <= 0) return '0 KB';
    const kb = b / 1024;
    if (kb < 10) return `${kb.toFixed(1)} KB`;
    if (kb < 1024) return `${Math.round(kb)} KB`;
    return `${(kb / 1024).toFixed(2)} MB`;
  };

  const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ', '#39': "'" };
  const decodeEntities = (s) => s.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+|#39);/gi, (all, name) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return Number.isFinite(code) && code > 0 && code < 0x110000 ? String.fromCodePoint(code) : all;
    }
    return Object.prototype.hasOwnProperty.call(ENTITIES, name.toLowerCase()) ? ENTITIES[name.toLowerCase()] : all;
  });

  const previewText = (plain) => decodeEntities(String(plain || '')).replace(/\u00a0/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 120);

  // The tags of a card's foot line: [{text, title?}].
  const tagsOf = (n) => {
    const tags = [];
    if (Number(n.comment_count) > 0) tags.push({ text: `💬 ${n.comment_count}` });
    if (n.is_copy) tags.push({ text: t('notes.tag.copy') });
    if (n.shared_to_me || n.readonly) {
      const who = n.shared_by_name || n.owner_name || '';
      if (n.team_name && who) tags.push({ text: `${n.team_name}·${t('notes.tag.shared_by', { who })}` });
      else if (who) tags.push({ text: t('notes.tag.shared_by', { who }) });
      else tags.push({ text: t('notes.tag.team_share') });
    } else if (Number(n.share_with_count) > 0 || (Array.isArray(n.share_with_names) && n.share_with_names.length)) {
      const names = Array.isArray(n.share_with_names) ? n.share_with_names.filter(Boolean) : [];
      if (names.length) {
        const rest = names.length > 1 ? `+${names.length - 1}` : '';
        tags.push({ text: t('notes.tag.share_to', { name: `${names[0]}${rest}` }), title: names.join('、') });
      } else {
        tags.push({ text: t('notes.tag.shared_n', { n: Number(n.share_with_count) || 0 }) });
      }
    }
    return tags;
  };

  const merge = (own, shared) => {
    const ids = new Set();
    const out = [];
    for (const n of own || []) { ids.add(String(n.id)); out.push(Object.assign({}, n, { shared_to_me: false })); }
    for (const n of shared || []) {
      if (ids.has(String(n.id))) continue;
      ids.add(String(n.id));
      out.push(Object.assign({}, n, { shared_to_me: true }));
    }
    return out;
  };

  const SLIM = ['id', 'title', 'plain_preview', 'updated_at', 'is_pinned', 'is_copy', 'comment_count', 'shared_to_me', 'readonly',
    'team_id', 'team_name', 'owner_id', 'owner_name', 'size_bytes', 'has_reminder'];
  const slim = (n) => {
    const out = {};
    for (const k of SLIM) out[k] = k === 'plain_preview' ? String(n[k] || '').slice(0, 240) : (n[k] === undefined ? null : n[k]);
    return out;
  };

  const visible = (notes, filter, search) => {
    const q = String(search || '').trim().toLowerCase();
    return (notes || []).filter((n) => {
      if (filter === 'pinned' && !n.is_pinned) return false;
      if (filter === 'copy' && !n.is_copy) return false;
      if (filter === 'shared_to_me' && !n.shared_to_me) return false;
      return !q || String(n.title || '').toLowerCase().includes(q);
    }).sort((a, b) => {
      const pin = (b.is_pinned ? 1 : 0) - (a.is_pinned ? 1 : 0);
      if (pin) return pin;
      return (Date.parse(b.updated_at) || 0) - (Date.parse(a.updated_at) || 0);
    });
  };

  // null when the bar stays hidden.
  const quotaLevel = (q) => {
    if (!q) return null;
    const used = Number(q.used_mb) || 0;
    const pool = Number(q.pool_mb) || 500;
    const percent = Math.min(100, (used / Math.max(1, pool)) * 100);
    if (percent < 80) return null;
    const mb = (v, whole) => (v < 1024 ? `${whole ? Math.round(v) : v.toFixed(1)} MB` : `${(v / 1024).toFixed(whole ? 0 : 2)} GB`);
    return {
      percent, red: percent >= 95, used: mb(used, false), total: mb(pool, true),
      cleanable: ['free', 'basic', 'ai'].includes(String(q.plan || '').toLowerCase()),
    };
  };

  const reminderRelative = (iso, now = Date.now()) => {
    const diff = Date.parse(iso) - now;
    const mins = Math.abs(diff) / 60000;
    const past = diff < 0;
    if (mins < 60) return t(past ? 'notes.reminders.overdue_min' : 'notes.reminders.in_min', { n: Math.max(past ? 0 : 1, Math.round(mins)) });
    if (mins < 1440) return t(past ? 'notes.reminders.overdue_hour' : 'notes.reminders.in_hour', { n: Math.floor(mins / 60) });
    return t(past ? 'notes.reminders.overdue_day' : 'notes.reminders.in_day', { n: Math.floor(mins / 1440) });
  };

  const reminderWhen = (iso, now = new Date()) => {
    const d = new Date(iso);
    const hm = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
    const day = startOfDay(d) === startOfDay(now) ? t('notes.reminders.today') : `${d.getMonth() + 1}/${d.getDate()}`;
    return `${hm} ${day}`;
  };

  // The delay of a custom time, or the key of its error text.
  const customDelay = (value, now = Date.now()) => {
    const at = Date.parse(value);
    if (!value || Number.isNaN(at)) return { error: 'notes.reminder.bad_time' };
    if (at <= now) return { error: 'notes.reminder.past_time' };
    return { minutes: Math.max(1, Math.round((at - now) / 60000)) };
  };

  window.NotesFormat = { timeLabel, sizeLabel, previewText, tagsOf, merge, slim, visible, quotaLevel, reminderRelative, reminderWhen, customDelay };
})();
