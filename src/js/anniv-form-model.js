/* AnnivFormModel: the rules of the anniversary form without its page: the
 * save body, the repeat-protection key, the note's length, the pending
 * request's age, the quota line and the save error's message. */
(() => {
  'use strict';

  const PENDING_MAX_AGE_MS = 5000;
  const NOTE_MAX = 100;
  const ERROR_MAX = 60;
  const TIERS = { free: 'anniv.quota.tier_free', basic: 'anniv.quota.tier_basic', ai: 'anniv.quota.tier_ai' };

  // At most 100 characters counted as code points (an emoji is one).
  const cutNote = (text) => Array.from(String(text == null ? '' : text)).slice(0, NOTE_MAX).join('');

  const makeKey = () => {
    try {
      if (window.crypto && typeof window.crypto.randomUUID === 'function') return window.crypto.randomUUID();
    } catch (_) { /* the fallback below */ }
    let tail = '';
    for (let i = 0; i < 8; i++) tail += Math.floor(Math.random() * 36).toString(36);
    return `anv-${Date.now().toString(36)}-${tail}`;
  };

  // `f`: the form's fields; `record`: the edited record (none for a new one).
  const saveBody = (f, record, key) => {
    const note = cutNote(f.note).trim();
    const days = parseInt(f.advance, 10);
    const icon = record && typeof record.icon === 'string' ? record.icon.trim() : '';
    const body = {
      title: String(f.title || '').trim(),
      target_date: String(f.date || ''),
      recurrence: f.recurrence === 'yearly' ? 'yearly' : 'none',
      is_lunar: f.lunar ? 1 : 0,
      icon: icon || null,
      color: f.color ? String(f.color) : null,
      template: f.template ? String(f.template) : 'pass',
      note: note || null,
      remind_on_day: f.remind ? 1 : 0,
      remind_time: f.remindTime || '09:30',
      remind_advance_days: Number.isFinite(days) ? days : 0,
      pinned: record ? (Number(record.pinned) === 1 ? 1 : 0) : 0,
    };
    if (!record) body.client_request_id = key;
    return body;
  };

  // The stored request when it parses and is at most 5 s old, else "add".
  const pendingRequest = (raw, now) => {
    try {
      const r = JSON.parse(raw);
      if (r && typeof r === 'object' && typeof r.action === 'string' && Number.isFinite(Number(r.ts))
          && now - Number(r.ts) <= PENDING_MAX_AGE_MS) {
        return { action: r.action, id: r.id === undefined || r.id === null ? null : String(r.id) };
      }
    } catch (_) { /* dropped */ }
    return { action: 'add', id: null };
  };

  const tierName = (tier, t) => (TIERS[tier] ? t(TIERS[tier]) : null);

  // The header's quota line, or null when the plan or the limit is unknown.
  const quotaLine = (membership, count, t) => {
    const m = membership || {};
    const name = tierName(m.plan_tier, t);
    const max = m.limits ? m.limits.anniversary_max : undefined;
    if (!name || typeof max !== 'number') return null;
    if (max === -1) return { text: t('anniv.quota.unlimited_current', { tier: name, cur: count }), warn: false };
    return { text: t('anniv.quota.usage_current', { tier: name, cur: count, max }), warn: count >= max };
  };

  // What a failed save shows: the quota text when the limit is known, else the first 60 characters.
  const saveError = (message, limit, t) => {
    const text = String(message || '') || t('anniv.toast.save_failed');
    if ((text.includes('402') || text.includes('上限')) && limit && typeof limit.max === 'number' && tierName(limit.tier, t)) {
      return t('anniv.toast.quota_exceeded_current', { tier: tierName(limit.tier, t), max: limit.max });
    }
    return Array.from(text).slice(0, ERROR_MAX).join('');
  };

  window.AnnivFormModel = { cutNote, makeKey, saveBody, pendingRequest, quotaLine, saveError, NOTE_MAX };
})();
