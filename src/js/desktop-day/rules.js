/* DayRules: the widget frame's pure rules (top-bar date, scroll thumb,
 * opacity strengths and sequences, draft start times, update texts). */
(() => {
  'use strict';
  const L = window.DayLayout;

  const OPACITY_MIN = 60;
  const OPACITY_MAX = 100;
  const OPACITY_DEFAULT = 80;

  // The full top-bar date of today: main label, lunar label, holiday with its day-off mark.
  function topbarFullText(d, lang, t, cal) {
    let text = L.dateMainLabel(d, lang, t);
    if (lang === 'en-US') return text;
    const lunar = cal && cal.getLunarLabel ? cal.getLunarLabel(d) : '';
    if (lunar) text += ` · ${lunar}`;
    const hol = cal && cal.getHoliday ? cal.getHoliday(L.ymd(d)) : null;
    if (hol && hol.name) text += ` · ${hol.name}${t(hol.isOffDay ? 'day.topbar.off_day' : 'day.topbar.work_day')}`;
    return text;
  }

  // What the top bar shows: {hidden, text}. On the schedule's day and quadrant
  // modes the pill already names a selected today, so the bar only hints at today.
  function topbarDate({ tab, viewMode, selected, now, lang, t, cal }) {
    if (tab === 'day' && viewMode !== 'anniv') {
      if (L.ymd(selected) === L.ymd(now)) return { hidden: true, text: '' };
      return { hidden: false, text: t('day.topbar.compact', { md: `${now.getMonth() + 1}/${now.getDate()}` }) };
    }
    return { hidden: false, text: topbarFullText(now, lang, t, cal) };
  }

  // The shared scroll bar: null when hidden, else {thumb, offset, overflow}.
  function thumbMetrics({ scrollHeight, clientHeight, scrollTop, track }) {
    const overflow = scrollHeight - clientHeight;
    if (!(overflow > 1) || !(track > 0)) return null;
    const upper = Math.min(track, Math.max(56, track * 0.12));
    const thumb = Math.min(upper, Math.max(32, Math.round(track * (clientHeight / scrollHeight))));
    const pos = Math.min(Math.max(scrollTop, 0), overflow);
    const offset = Math.round(((track - thumb) * pos) / overflow);
    return { thumb, offset, overflow };
  }

  // The scroll position for a thumb offset (after a drag).
  function scrollForOffset(offset, track, thumb, overflow) {
    const room = track - thumb;
    if (room <= 0) return 0;
    const o = Math.min(Math.max(offset, 0), room);
    return Math.round((o / room) * overflow);
  }

  function clampOpacity(v) {
    const n = parseInt(v, 10);
    if (!Number.isFinite(n) || n < OPACITY_MIN || n > OPACITY_MAX) return OPACITY_DEFAULT;
    return n;
  }

  // The five strengths in percent; only the dark theme is translucent.
  function opacityStrengths(theme, value) {
    if (theme !== 'dark') return { bg: 100, surface: 100, card: 100, field: 100, popover: 100 };
    const v = Math.min(OPACITY_MAX, Math.max(OPACITY_MIN, Number(value) || OPACITY_DEFAULT));
    return {
      bg: v,
      surface: Math.round(10 + 0.525 * v),
      card: Math.round(18 + 0.35 * v),
      field: Math.round(12 + 0.28 * v),
      popover: Math.round(24 + 0.48 * v),
    };
  }

  // An opacity event: {value, seq} or a bare number. A bare number (sequence 0)
  // is always applied and leaves the highest sequence alone; a sequenced value
  // below the highest accepted one is dropped. Answers {apply, value, highest}.
  function acceptOpacityEvent(payload, highest) {
    const sequenced = payload !== null && typeof payload === 'object';
    const value = Number(sequenced ? payload.value : payload);
    if (!Number.isFinite(value)) return { apply: false, highest };
    const seq = sequenced ? parseInt(payload.seq, 10) || 0 : 0;
    if (seq === 0) return { apply: true, value, highest };
    if (seq < highest) return { apply: false, highest };
    return { apply: true, value, highest: seq };
  }

  const nextSyncSeq = (lastSent, highest, nowMs) => Math.max(lastSent + 1, highest + 1, nowMs);

  // The draft to-do of a screenshot: the next five-minute mark strictly after now,
  // seconds 0; 23:59 today when that mark is tomorrow.
  function draftStart(now) {
    const d = new Date(now.getTime());
    d.setSeconds(0, 0);
    d.setMinutes((Math.floor(d.getMinutes() / 5) + 1) * 5);
    if (L.ymd(d) !== L.ymd(now)) {
      const last = new Date(now.getTime());
      last.setHours(23, 59, 0, 0);
      return last;
    }
    return d;
  }

  // The progress overlay's texts for bytes downloaded so far: {percent, line}; percent null without a total.
  function progressTexts(done, total, t) {
    const mb = (n) => (n / (1024 * 1024)).toFixed(1);
    if (total > 0) {
      return { percent: Math.min(100, Math.round((done / total) * 100)), line: t('updater.progress_fmt', { x: mb(done), y: mb(total) }) };
    }
    return { percent: null, line: t('updater.downloaded_fmt', { mb: mb(done) }) };
  }

  function isSnoozed(raw, version, nowMs) {
    try {
      const s = JSON.parse(raw || 'null');
      return !!s && String(s.version) === String(version) && Number(s.until) > nowMs;
    } catch (_) {
      return false;
    }
  }

  window.DayRules = {
    OPACITY_DEFAULT,
    topbarFullText,
    topbarDate,
    thumbMetrics,
    scrollForOffset,
    clampOpacity,
    opacityStrengths,
    acceptOpacityEvent,
    nextSyncSeq,
    draftStart,
    progressTexts,
    isSnoozed,
  };
})();
