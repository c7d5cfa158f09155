/* ChatUtil: the pure rules of the assistant page: the remaining-calls tag,
 * bubble time lines, the topic card's time presets, local times with their
 * offset, member display names and the mention keyword. */
(() => {
  'use strict';
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  const { ymd } = window.CalendarUtil;
  const hm = (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;

  // The remaining-calls tag: hidden, or its count, look and tooltip lines.
  const usageTag = (u) => {
    if (!u || u.is_unlimited) return { hidden: true };
    const limit = Number(u.today_limit_calls) || 0;
    const remaining = Math.max(0, Number(u.today_remaining_calls) || 0);
    const bonus = Number(u.today_streak_bonus) || 0;
    let look = 'normal';
    if (limit <= 0 || remaining <= 0) look = 'exhausted';
    else if (remaining <= Math.max(1, Math.floor(limit / 4))) look = 'warning';
    const tips = [['chat.quota.tip.remaining', { remaining, limit }]];
    if (u.in_gift_period && Number(u.gift_days_left) > 0) tips.push(['chat.quota.tip.gift_days', { days: Number(u.gift_days_left) }]);
    if (bonus > 0) tips.push(['chat.quota.tip.streak', { n: bonus }]);
    const invite = Number(u.today_bonus_calls) || 0;
    if (invite > 0) tips.push(['chat.quota.tip.invite', { n: invite }]);
    if ((bonus > 0 || invite > 0) && u.today_base_limit_calls !== undefined) tips.push(['chat.quota.tip.base', { n: Number(u.today_base_limit_calls) || 0 }]);
    if (u.smart_save_active) tips.push(['chat.quota.tip.smart_save', {}]);
    return { hidden: false, count: limit > 0 ? remaining : 0, bonus: limit > 0 && bonus > 0 ? bonus : 0, look, tips };
  };

  const timeLine = (d, lang) => {
    const time = `${hm(d)}:${pad(d.getSeconds())}`;
    if (lang === 'en-US') return `${ymd(d)} ${time}`;
    return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${time}`;
  };

  const at = (base, dayShift, hour) => {
    const d = new Date(base.getFullYear(), base.getMonth(), base.getDate() + dayShift, hour, 0, 0, 0);
    return d;
  };
  const localStamp = (d) => `${ymd(d)}T${hm(d)}:00`;

  // The topic card's presets from now: tonight 8 only before 19:00; next Monday a week on when today is Monday.
  const topicPresets = (now) => {
    const out = [];
    if (now.getHours() < 19) out.push({ key: 'chat.topic.preset.tonight', start: localStamp(at(now, 0, 20)) });
    out.push({ key: 'chat.topic.preset.tomorrow', start: localStamp(at(now, 1, 9)) });
    const toMonday = ((8 - now.getDay()) % 7) || 7;
    out.push({ key: 'chat.topic.preset.monday', start: localStamp(at(now, toMonday, 9)) });
    return out;
  };

  // "+08:00" for a time in UTC+8: the offset of that local time itself.
  const offsetText = (d) => {
    const minutes = -d.getTimezoneOffset();
    const sign = minutes >= 0 ? '+' : '-';
    const m = Math.abs(minutes);
    return `${sign}${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
  };
  const candidateStart = (date, time) => {
    const [y, mo, da] = date.split('-').map(Number);
    const [h, mi] = time.split(':').map(Number);
    return `${date}T${time}:00${offsetText(new Date(y, mo - 1, da, h, mi, 0))}`;
  };

  const memberName = (m) => {
    if (!m) return '';
    for (const k of ['nickname', 'name', 'username', 'email']) if (m[k]) return String(m[k]);
    return m.user_id === undefined || m.user_id === null ? '' : String(m.user_id);
  };

  // The keyword after the nearest "@" before the caret, or null when none or whitespace lies between.
  const mentionKeyword = (before) => {
    const i = String(before || '').lastIndexOf('@');
    if (i < 0) return null;
    const kw = before.slice(i + 1);
    return /\s/.test(kw) ? null : kw;
  };

  const memberMatches = (m, kw) => {
    if (!kw) return true;
    const low = kw.toLowerCase();
    return String(m.name || '').includes(kw) || String(m.nickname || '').includes(kw) ||
      String(m.email || '').toLowerCase().includes(low) || String(m.username || '').toLowerCase().includes(low);
  };

  // Team rows of the mention popup: owned teams of more than one member, filtered by the keyword.
  const mentionTeams = (teams, membersOf, kw, myId) => {
    const owned = (teams || []).filter((t) => (t.role === 'owner' || t.is_owner || String(t.owner_id) === String(myId)) &&
      Number(t.member_count || (membersOf(t.id) || []).length) > 1);
    const rows = [];
    for (const team of owned) {
      const members = (membersOf(team.id) || []).filter((m) => String(m.user_id) !== String(myId));
      const matching = kw ? members.filter((m) => memberMatches(m, kw)) : [];
      const nameHit = !kw || String(team.name || '').toLowerCase().includes(kw.toLowerCase());
      if (!nameHit && !matching.length) continue;
      rows.push({ team, matching, members });
    }
    return { owned, rows };
  };

  window.ChatUtil = Object.freeze({ pad, ymd, hm, usageTag, timeLine, topicPresets, offsetText, candidateStart, memberName,
    mentionKeyword, memberMatches, mentionTeams, localStamp });
})();
