/* AnnivTemplates: how an anniversary is drawn as a card, on the desktop card
 * page and in the anniversary form's preview: the colours, the countdown
 * with lunar dates, its text, the two view builders and twelve templates.
 * Every service text goes through PageKit.escHtml before it meets markup. */
(() => {
  'use strict';

  const DAY_MS = 86400000;
  const CMAP = {
    '': ['#5558e8', '#4f46e5'],
    red: ['#e11d48', '#b5295a'],
    orange: ['#c2410c', '#9a3412'],
    yellow: ['#a16207', '#854d0e'],
    green: ['#15803d', '#166534'],
    cyan: ['#0e7490', '#155e75'],
    blue: ['#2563eb', '#1d4ed8'],
    purple: ['#9333ea', '#7e22ce'],
    pink: ['#db2777', '#be185d'],
  };
  const TEMPLATES = ['pass', 'heart', 'ring', 'polaroid', 'flip', 'ticket', 'stars', 'herb', 'horizon', 'ink', 'quon', 'days'];
  const LABEL_KEYS = {
    pass: 'anniv.template.pass', heart: 'anniv.template.heart', ring: 'anniv.template.ring',
    polaroid: 'anniv.template.polaroid', flip: 'anniv.template.flip', ticket: 'anniv.template.ticket',
    stars: 'anniv.template.stars', herb: 'anniv.template.herb', horizon: 'anniv.template.horizon',
    ink: 'anniv.template.ink', quon: 'anniv.template.quon', days: 'anniv.template.days',
  };
  const DEFAULTS = {
    'anniv.preview.days_after': '天后', 'anniv.preview.days_ago': '天前', 'anniv.preview.today': '今天',
    'anniv.modal.add_short': '倒数日', 'anniv.field.lunar': '农历', 'anniv.field.solar': '公历',
    'anniv.recurrence.yearly': '每年', 'anniv.recurrence.none': '一次性',
    'anniv.lunar.date_fmt': '农历{month}月{day}', 'anniv.lunar.leap_date_fmt': '农历{month}月{day}',
    'anniv.template.until_title': '距离 {title} 还有', 'anniv.template.target': '目标日',
  };

  // The texts module's text, or the Chinese default when the key is missing.
  const t = (key, vars) => {
    let text = key;
    try { if (window.I18n) text = window.I18n.t(key, vars); } catch (_) { /* default below */ }
    if (text === key && DEFAULTS[key]) {
      text = DEFAULTS[key];
      for (const name of Object.keys(vars || {})) text = text.split(`{${name}}`).join(String(vars[name]));
    }
    return text;
  };
  const lang = () => {
    try { return (window.I18n && window.I18n.get()) || 'zh-CN'; } catch (_) { return 'zh-CN'; }
  };
  const esc = (v) => (window.PageKit ? PageKit.escHtml(v == null ? '' : String(v)) : String(v == null ? '' : v));

  const colors = (key) => CMAP[typeof key === 'string' && CMAP[key] ? key : ''];
  const templateOf = (key) => (TEMPLATES.includes(key) ? key : 'pass');

  const today = () => {
    const d = new Date();
    d.setHours(0, 0, 0, 0);
    return d;
  };
  const parseYmd = (text) => {
    const parts = String(text == null ? '' : text).split('-');
    if (parts.length < 3) return null;
    const [y, m, d] = parts.map((p) => Number(p));
    if (!y || !m || !d) return null;
    return { y, m, d };
  };
  const lunarLib = () => (window.Lunar && window.Solar ? { Lunar: window.Lunar, Solar: window.Solar } : null);

  // The first of (month, day), the month's non-leap form, the 29th that the
  // library converts; the Gregorian date at 00:00, or null.
  const lunarToSolarSafe = (y, month, day) => {
    const lib = lunarLib();
    if (!lib) return null;
    const tries = [[month, day]];
    if (month < 0) tries.push([-month, day]);
    if (day === 30) {
      tries.push([month, 29]);
      if (month < 0) tries.push([-month, 29]);
    }
    for (const [mo, dd] of tries) {
      try {
        const s = lib.Lunar.fromYmd(y, mo, dd).getSolar();
        return new Date(s.getYear(), s.getMonth() - 1, s.getDay());
      } catch (_) { /* the next form */ }
    }
    return null;
  };

  const lunarNextOccurrence = (y, m, d, recurrence) => {
    const lib = lunarLib();
    if (!lib) return null;
    try {
      if (recurrence !== 'yearly') return lunarToSolarSafe(y, m, d);
      const now = today();
      // Before the new year the Gregorian year still belongs to the last lunar year.
      const lunarYear = lib.Solar.fromYmd(now.getFullYear(), now.getMonth() + 1, now.getDate()).getLunar().getYear();
      const start = Math.max(lunarYear, y);
      for (let k = 0; k < 3; k++) {
        const at = lunarToSolarSafe(start + k, m, d);
        if (at && at >= now) return at;
      }
      return null;
    } catch (_) {
      return null;
    }
  };

  const daysUntil = (dateText, recurrence, isLunar) => {
    const p = parseYmd(dateText);
    if (!p) return null;
    const now = today();
    let target;
    if (isLunar) {
      target = lunarNextOccurrence(p.y, p.m, p.d, recurrence);
      if (!target) return null;
    } else if (recurrence === 'yearly') {
      target = new Date(now.getFullYear(), p.m - 1, p.d);
      if (target < now) target = new Date(now.getFullYear() + 1, p.m - 1, p.d);
    } else {
      target = new Date(p.y, p.m - 1, p.d);
    }
    return Math.round((target - now) / DAY_MS);
  };

  const lunarLabel = (dateText) => {
    const p = parseYmd(dateText);
    const lib = lunarLib();
    if (!p || !lib) return '';
    try {
      const l = lib.Lunar.fromYmd(p.y, p.m, p.d);
      if (lang() === 'zh-CN') {
        return t('anniv.lunar.date_fmt', { month: l.getMonthInChinese(), day: l.getDayInChinese() });
      }
      const key = l.getMonth() < 0 ? 'anniv.lunar.leap_date_fmt' : 'anniv.lunar.date_fmt';
      return t(key, { month: Math.abs(l.getMonth()), day: l.getDay() });
    } catch (_) {
      return '';
    }
  };

  const daysText = (days) => {
    if (days === null || days === undefined || !Number.isFinite(Number(days))) {
      return { num: '—', unit: t('anniv.preview.days_after'), past: false };
    }
    const n = Number(days);
    if (n > 0) return { num: String(n), unit: t('anniv.preview.days_after'), past: false };
    if (n === 0) return { num: t('anniv.preview.today'), unit: '', past: true };
    return { num: String(Math.abs(n)), unit: t('anniv.preview.days_ago'), past: true };
  };

  const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
  const recurrenceLabel = (r) => t(r === 'yearly' ? 'anniv.recurrence.yearly' : 'anniv.recurrence.none');

  // The view of a desktop card's data.
  const viewFromCard = (data) => {
    const a = data && typeof data === 'object' ? data : {};
    const [c1, c2] = colors(a.color);
    const lunar = Number(a.is_lunar) === 1;
    const zh = lang() === 'zh-CN';
    const calendar = t(lunar ? 'anniv.field.lunar' : 'anniv.field.solar');
    let part = '';
    if (lunar && zh && text(a.lunar_date)) {
      part = text(a.lunar_date).replace(/^农历/, '');
    } else {
      const source = lunar ? text(a.next_occurrence) : text(a.target_date);
      part = source.slice(5);
    }
    let meta = `${recurrenceLabel(a.recurrence)} · ${calendar}`;
    if (part) meta += lunar && zh ? part : ` · ${part}`;
    let days = daysUntil(a.target_date, a.recurrence, Number(a.is_lunar) === 1);
    if (days === null && typeof a.days_left === 'number' && Number.isFinite(a.days_left)) days = a.days_left;
    return {
      title: text(a.title) || t('anniv.modal.add_short'),
      meta,
      date: lunar ? text(a.lunar_date) || text(a.next_occurrence) : text(a.target_date),
      icon: text(a.icon) || '✦',
      note: text(a.note),
      c1, c2, days,
    };
  };

  // The view of the form as it stands: {title, date, recurrence, lunar, color, icon, note}.
  const viewFromForm = (f) => {
    const [c1, c2] = colors(f.color);
    const date = text(f.date);
    let meta = recurrenceLabel(f.recurrence);
    if (date) meta += ` · ${f.lunar ? lunarLabel(date) || date : date}`;
    return {
      title: text(f.title).trim() || t('anniv.modal.add_short'),
      meta,
      date,
      icon: text(f.icon).trim() || '✦',
      note: text(f.note).trim(),
      c1, c2,
      days: daysUntil(date, f.recurrence, !!f.lunar),
    };
  };

  // The ring's arc: full on the day, empty a year or more away.
  const ringOffset = (days) => (days === null || days === undefined ? 402 : Math.round((402 * Math.min(365, Math.abs(days))) / 365));
  const flipTiles = (num) => {
    const chars = Array.from(String(num));
    return chars.length === 1 && /\d/.test(chars[0]) ? ['0', chars[0]] : chars;
  };

  const root = (tpl, v, inner) =>
    `<div class="ac ac-${tpl}" style="--c1:${v.c1};--c2:${v.c2}">${inner}</div>`;
  const caps = (unit) => esc(String(unit).toUpperCase());

  const RENDER = {
    pass(v) {
      const d = daysText(v.days);
      return root('pass', v, `<div class="ac-pass-main"><div class="ac-k">COUNTDOWN TO</div>`
        + `<div class="ac-title ac-ellipsis">${esc(v.title)}</div><div class="ac-meta">${esc(v.meta)}</div></div>`
        + `<div class="ac-pass-stub${d.past ? ' past' : ''}"><div class="ac-k">DAYS</div>`
        + `<div class="ac-num">${esc(d.num)}</div><div class="ac-unit">${esc(d.unit)}</div></div>`);
    },
    heart(v) {
      const d = daysText(v.days);
      return root('heart', v, `<div class="ac-heart-shape"><div class="ac-num">${esc(d.num)}</div>`
        + `<div class="ac-unit">${esc(d.unit)}</div></div><div class="ac-title">${esc(v.title)}</div>`
        + `<div class="ac-meta">${esc(v.meta)}</div>`);
    },
    ring(v) {
      const d = daysText(v.days);
      return root('ring', v, `<svg class="ac-ring-svg" width="150" height="150" viewBox="0 0 150 150">`
        + `<circle cx="75" cy="75" r="64" class="ac-ring-track"/>`
        + `<circle cx="75" cy="75" r="64" class="ac-ring-arc" stroke-dasharray="402" stroke-dashoffset="${ringOffset(v.days)}"/>`
        + `<circle cx="75" cy="11" r="4" class="ac-ring-dot"/></svg>`
        + `<div class="ac-ring-center"><div class="ac-num">${esc(d.num)}</div><div class="ac-unit">${esc(d.unit)}</div></div>`
        + `<div class="ac-caption">${esc(v.title)} · ${esc(v.meta)}</div>`);
    },
    polaroid(v) {
      const d = daysText(v.days);
      return root('polaroid', v, `<div class="ac-photo"><span class="ac-num">${esc(d.num)}</span>`
        + `<span class="ac-unit">${esc(d.unit)}</span></div>`
        + `<div class="ac-hand">${esc(v.title)}</div><div class="ac-meta">${esc(v.meta)}</div>`);
    },
    flip(v) {
      const d = daysText(v.days);
      const tiles = flipTiles(d.num).map((c) => `<span class="ac-tile">${esc(c)}</span>`).join('');
      return root('flip', v, `<div class="ac-k"><i class="ac-dot"></i>COUNTING DOWN</div>`
        + `<div class="ac-tiles">${tiles}</div><div class="ac-title">${esc(v.title)}</div>`
        + `<div class="ac-meta">${esc(v.meta)}${d.unit ? ` · ${esc(d.unit)}` : ''}</div>`);
    },
    ticket(v) {
      const d = daysText(v.days);
      return root('ticket', v, `<div class="ac-ticket-main"><div class="ac-k">COUNTDOWN</div>`
        + `<div class="ac-title ac-type">${esc(v.title)}</div><div class="ac-meta ac-type">${esc(v.meta)}</div></div>`
        + `<div class="ac-perf"></div><div class="ac-ticket-stub"><div class="ac-num">${esc(d.num)}</div>`
        + `<div class="ac-unit">${d.unit ? caps(d.unit) : 'DAYS'}</div></div>`);
    },
    stars(v) {
      const d = daysText(v.days);
      return root('stars', v, `<div class="ac-k">CONSTELLATION</div>`
        + `<svg class="ac-stars-svg" width="120" height="40" viewBox="0 0 120 40">`
        + `<polyline points="6,30 26,12 48,22 70,8 92,20 114,10" class="ac-stars-line"/>`
        + [[6, 30], [26, 12], [48, 22], [70, 8], [92, 20], [114, 10]].map(([x, y]) => `<circle cx="${x}" cy="${y}" r="2.5"/>`).join('')
        + `<circle cx="38" cy="34" r="1.2"/><circle cx="100" cy="34" r="1.2"/></svg>`
        + `<div class="ac-title">${esc(v.title)}</div><div class="ac-meta">${esc(v.meta)}</div>`
        + `<div class="ac-small"><span class="ac-num">${esc(d.num)}</span> ${esc(d.unit)}</div>`);
    },
    herb(v) {
      const d = daysText(v.days);
      const year = String(new Date().getFullYear()).slice(-2);
      return root('herb', v, `<div class="ac-k">SPECIMEN N° ${year}06</div>`
        + `<div class="ac-row">🌿 <span class="ac-num">${esc(d.num)}</span> <span class="ac-unit">day ${caps(d.unit)}</span></div>`
        + `<div class="ac-title">${esc(v.title)}</div><div class="ac-meta">${esc(v.meta)}</div>`);
    },
    horizon(v) {
      const d = daysText(v.days);
      return root('horizon', v, `<div class="ac-sun"></div><div class="ac-ground"></div><div class="ac-k">COUNTDOWN</div>`
        + `<div class="ac-title">${esc(v.title)}</div>`
        + `<div class="ac-row"><span class="ac-num">${esc(d.num)}</span> <span class="ac-unit">${caps(d.unit)}</span></div>`
        + `<div class="ac-meta">${esc(v.meta)}</div>`);
    },
    ink(v) {
      const d = daysText(v.days);
      const mark = d.num === '今天' ? '是' : '日';
      return root('ink', v, `<div class="ac-seal">念</div><div class="ac-k">倒 数</div>`
        + `<div class="ac-title">${esc(v.title)}</div><div class="ac-meta">${esc(v.meta)}</div>`
        + `<div class="ac-row"><span class="ac-num">${esc(d.num)}</span>${mark} <span class="ac-unit">${caps(d.unit)}</span></div>`);
    },
    quon(v) {
      const d = daysText(v.days);
      return root('quon', v, `<div class="ac-top"><span class="ac-icon">${esc(v.icon)}</span><span class="ac-meta">${esc(v.meta)}</span></div>`
        + `<div class="ac-k">COUNTDOWN TO</div><div class="ac-title">${esc(v.title)}</div>`
        + (v.note ? `<div class="ac-note">${esc(v.note)}</div>` : '')
        + `<div class="ac-foot"><span><span class="ac-num">${esc(d.num)}</span> ${esc(d.unit)}</span>`
        + `<span class="ac-date">${esc(v.date || '—')}</span></div>`);
    },
    days(v) {
      const d = daysText(v.days);
      return root('days', v, `<div class="ac-head">${esc(t('anniv.template.until_title', { title: v.title }))}</div>`
        + `<div class="ac-big"><span class="ac-num">${esc(d.num)}</span> <span class="ac-unit">${esc(d.unit)}</span></div>`
        + `<div class="ac-foot">${esc(t('anniv.template.target'))} <span class="ac-date">${esc(v.date || '—')}</span></div>`);
    },
  };

  const render = (template, view) => RENDER[templateOf(template)](view);

  const CSS = `
.ac{--c1:#5558e8;--c2:#4f46e5;box-sizing:border-box;position:relative;font-family:inherit;color:#fff;user-select:none;overflow:hidden}
.ac .ac-k{font-size:10px;letter-spacing:2px;opacity:.92}
.ac .ac-title{font-size:15px;font-weight:600;margin-top:2px}
.ac .ac-ellipsis{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.ac .ac-meta{font-size:11px;opacity:.92;margin-top:2px}
.ac .ac-num{font-family:"DejaVu Sans","Liberation Sans",sans-serif;font-size:26px;font-weight:700;line-height:1.2}
.ac .ac-unit{font-size:11px}
.ac-pass{width:288px;height:84px;display:flex;border-radius:12px;background:#fff}
.ac-pass-main{flex:1;min-width:0;padding:10px 12px;background:linear-gradient(135deg,var(--c1),var(--c2))}
.ac-pass-stub{width:94px;padding:10px 8px;color:var(--c2);text-align:center;border-left:2px dashed #ddd}
.ac-pass-stub.past{color:#666}
.ac-heart{width:152px;text-align:center;color:var(--text-primary,#333)}
.ac-heart-shape{width:152px;height:136px;color:#fff;display:flex;flex-direction:column;justify-content:center;align-items:center;background:linear-gradient(135deg,var(--c1),var(--c2));clip-path:path('M76 132 C20 90 0 60 12 32 C26 4 62 6 76 30 C90 6 126 4 140 32 C152 60 132 90 76 132 Z')}
.ac-ring{width:150px;text-align:center;color:var(--text-primary,#333)}
.ac-ring-svg{display:block;transform:rotate(0deg)}
.ac-ring-track{fill:none;stroke:rgba(128,128,128,.25);stroke-width:10}
.ac-ring-arc{fill:none;stroke:var(--c1);stroke-width:10;stroke-linecap:round;transform:rotate(-90deg);transform-origin:75px 75px}
.ac-ring-dot{fill:var(--c2);filter:drop-shadow(0 0 4px var(--c1))}
.ac-ring-center{position:absolute;top:48px;left:0;width:150px}
.ac-caption{font-size:11px;line-height:1.5;margin-top:4px;padding:0 4px 2px;text-wrap:balance}
.ac-polaroid{width:150px;padding:8px 8px 10px;background:#fff;color:#333;transform:rotate(-2deg);border-radius:4px}
.ac-photo{height:108px;background:linear-gradient(135deg,var(--c1),var(--c2));color:#fff;display:flex;align-items:flex-end;justify-content:flex-end;gap:2px;padding:6px;box-sizing:border-box}
.ac-hand{font-style:italic;font-size:14px;margin-top:6px}
.ac-flip{width:288px;padding:12px;background:#1f2230;border-radius:12px}
.ac-dot{display:inline-block;width:6px;height:6px;border-radius:3px;background:var(--c1);margin-right:6px}
.ac-tiles{display:flex;gap:4px;margin:8px 0}
.ac-tile{display:inline-block;min-width:26px;padding:4px 6px;background:#2d3142;border-radius:4px;font-size:22px;font-weight:700;text-align:center}
.ac-ticket{width:288px;display:flex;background:linear-gradient(135deg,var(--c1),var(--c2));border-radius:10px}
.ac-ticket-main{width:194px;padding:10px 12px;box-sizing:border-box}
.ac-type{font-family:'Courier New',monospace}
.ac-perf{width:0;border-left:2px dashed rgba(255,255,255,.6)}
.ac-ticket-stub{width:94px;padding:10px 6px;text-align:center;box-sizing:border-box}
.ac-stars{width:288px;padding:12px;background:#0f1530;border-radius:12px}
.ac-stars-svg circle{fill:#fff}
.ac-stars-line{fill:none;stroke:var(--c1);stroke-dasharray:3 3}
.ac-small .ac-num{font-size:16px}
.ac-herb{width:288px;padding:12px;background:#f5efe1;color:#4a4031;border-radius:8px}
.ac-horizon{width:288px;height:178px;padding:14px;background:linear-gradient(180deg,var(--c1),var(--c2));border-radius:12px}
.ac-sun{position:absolute;right:30px;top:70px;width:50px;height:50px;border-radius:25px;background:rgba(255,230,160,.9)}
.ac-ground{position:absolute;left:0;right:0;bottom:0;height:50px;background:rgba(0,0,0,.25)}
.ac-ink{width:288px;padding:12px;background:#f3f1ea;color:#222;border-radius:8px}
.ac-seal{position:absolute;right:12px;top:12px;color:#c0392b;border:2px solid #c0392b;padding:2px 4px;font-size:12px}
.ac-quon{width:288px;height:160px;padding:12px;background:linear-gradient(135deg,var(--c1),var(--c2));border-radius:14px}
.ac-top{display:flex;gap:6px;align-items:center}
.ac-note{font-size:11px;opacity:.85;margin-top:2px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.ac-foot{position:absolute;left:12px;right:12px;bottom:10px;display:flex;justify-content:space-between;align-items:baseline;font-size:11px}
.ac-days{width:288px;height:160px;padding:12px;background:#fffdf7;color:#333;border-radius:10px;border-top:6px solid var(--c1)}
.ac-head{font-size:13px}
.ac-big .ac-num{font-size:44px;color:var(--c2)}
`;
  const injectStyle = () => { if (window.PageKit) PageKit.injectStyle('anniv-templates', CSS); };

  window.AnnivTemplates = {
    CMAP, TEMPLATES, LABEL_KEYS,
    colors, templateOf, daysUntil, lunarNextOccurrence, lunarToSolarSafe, lunarLabel, daysText,
    viewFromCard, viewFromForm, ringOffset, flipTiles, render, RENDER, injectStyle,
  };
})();
