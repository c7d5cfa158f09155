/* AccountRules: the account tab's pure texts and numbers (masks, milestones,
 * badges, quotas, sizes, the deletion banner, the habit badge). */
(() => {
  'use strict';
  // A service field as text; an object or a list where a text belongs is missing.
  const s = (v) => (v === undefined || v === null || typeof v === 'object' ? '' : String(v));

  const PHONE_RE = /^1[3-9]\d{9}$/;
  const maskPhone = (phone) => (PHONE_RE.test(s(phone)) ? `${s(phone).slice(0, 3)}****${s(phone).slice(-4)}` : s(phone));

  // {name, handle} of the profile card.
  function profileNames(u, t) {
    const info = u || {};
    const masked = maskPhone(info.phone);
    const name = s(info.nickname) || s(info.username) || masked || t('me.account');
    const handle = s(info.username) ? `@${info.username}` : masked;
    return { name, handle };
  }

  // The foot's short name: nickname, user name, the e-mail's local part, else "账号".
  function footName(u, t) {
    const info = u || {};
    return s(info.nickname) || s(info.username) || s(info.email).split('@')[0] || t('me.account');
  }

  const initialOf = (name) => (s(name).trim() ? Array.from(s(name).trim())[0].toUpperCase() : '?');

  // The next multiple of 50 strictly above the value.
  function milestone(value) {
    const v = Math.max(0, Math.floor(Number(value) || 0));
    const target = (Math.floor(v / 50) + 1) * 50;
    return { target, missing: target - v, percent: Math.min(100, Math.round((v / target) * 100)) };
  }

  const BADGES = [
    ['companion_days', 1, 'me.badge.first_light', '✨'], ['companion_days', 30, 'me.badge.full_moon', '🌙'],
    ['companion_days', 100, 'me.badge.hundred_days', '☀️'], ['companion_days', 365, 'me.badge.year_light', '🎆'],
    ['todos_done', 10, 'me.badge.first_edge', '🌟'], ['todos_done', 100, 'me.badge.hundred_done', '💯'],
    ['todos_done', 500, 'me.badge.five_hundred', '👑'], ['current_streak', 7, 'me.badge.spark', '🔥'],
  ];

  // [{key, icon, lit, progress}] for the lifetime numbers.
  function badges(lifetime) {
    const l = lifetime || {};
    return BADGES.map(([metric, threshold, key, icon]) => {
      const v = Math.max(0, Number(l[metric]) || 0);
      return { key, icon, lit: v >= threshold, progress: `${v}/${threshold}` };
    });
  }

  function formatSize(bytes) {
    const b = Math.max(0, Number(bytes) || 0);
    const one = (n) => String(Math.round(n * 10) / 10);
    if (b >= 1073741824) return `${(b / 1073741824).toFixed(1)}GB`;
    if (b >= 1048576) return `${one(b / 1048576)}MB`;
    if (b >= 1024) return `${one(b / 1024)}KB`;
    return `${b}B`;
  }

  const barOf = (used, limit) => {
    const l = Number(limit);
    const pct = l > 0 ? Math.min(100, Math.max(0, (Number(used) || 0) / l * 100)) : 0;
    return { percent: pct, danger: pct >= 90 };
  };

  // {devices, notes, ai}: each {text, percent, danger}.
  function quotas(q) {
    const x = q || {};
    const dev = x.devices || {};
    const notes = x.notes || {};
    const ai = x.ai_today || {};
    const dUsed = Number(dev.used) || 0;
    const nUsed = Number(notes.used_bytes) || 0;
    const aUsed = Number(ai.used) || 0;
    const aLimit = Number(ai.limit);
    return {
      devices: Object.assign({ text: Number(dev.max) === -1 ? `${dUsed} · ∞` : `${dUsed} / ${Number(dev.max) || 0}` }, barOf(dUsed, dev.max)),
      notes: Object.assign({ text: Number(notes.total_bytes) === -1 ? formatSize(nUsed) : `${formatSize(nUsed)}/${formatSize(notes.total_bytes)}` },
        barOf(nUsed, notes.total_bytes)),
      ai: Object.assign({ text: aLimit === -1 ? `${aUsed} · ∞` : aLimit > 0 ? `${aUsed} / ${aLimit}` : String(aUsed) }, barOf(aUsed, aLimit)),
    };
  }

  // The deletion banner's text, or null when nothing is pending.
  function bannerText(finalizeAt, nowMs, t) {
    const at = new Date(finalizeAt).getTime();
    if (!finalizeAt || !Number.isFinite(at) || at <= nowMs) return null;
    const hoursLeft = Math.floor((at - nowMs) / 3600000);
    const days = Math.floor(hoursLeft / 24);
    const hours = hoursLeft % 24;
    if (days > 0) return t('me.banner.days', { days, hours });
    return t('me.banner.hours', { hours: Math.max(1, hours) });
  }

  const DAY_CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
  function dueToday(habit, now) {
    if (s(habit.period_kind) !== 'byday') return true;
    const m = /BYDAY=([A-Z,]+)/.exec(s(habit.recurrence_rule).toUpperCase());
    return !!m && m[1].split(',').includes(DAY_CODES[now.getDay()]);
  }
  const habitBadge = (habits, now) => (habits || []).filter((h) => !h.today_done && dueToday(h, now)).length;

  const habitLine = (habits, t) => {
    const list = habits || [];
    if (!list.length) return { text: t('me.habit.none'), button: true };
    const best = Math.max(0, ...list.map((h) => Number(h.current_streak) || 0));
    if (best === 0) return { text: t('me.habit.start'), button: true };
    return { text: `🔥 ${t('me.habit.streak', { n: best })}`, button: false };
  };

  // Monday = 0.
  const weekdayIndex = (d) => (d.getDay() + 6) % 7;

  // The named account fields of an answer that have a field's type (text,
  // number, true/false or null); a wrong-typed one is left out, as missing.
  function userFields(r, keys) {
    const out = {};
    for (const k of keys) {
      const v = r ? r[k] : undefined;
      if (v === null || ['string', 'number', 'boolean'].includes(typeof v)) out[k] = v;
    }
    return out;
  }

  window.AccountRules = { userFields, maskPhone, profileNames, footName, initialOf, milestone, badges, formatSize, quotas, bannerText, habitBadge, habitLine, weekdayIndex, BADGES };
})();
