/* The chime card: time, date and lunar date from the URL in one of nine
 * layouts, a live face for the watch layout, and the close after 6.4 s. */
(() => {
  'use strict';

  const { invoke } = window.PageKit;

  const STAY_MS = 6000;
  const FADE_MS = 400;
  const DEFAULT_LAYOUT = 'glow-vertical';
  const LAYOUTS = ['top-label', 'date-split', 'pc-info-bar', 'watchface-compact', 'glow-vertical',
    'calendar-side', 'calendar-left', 'capsule-lines', 'minimal-vertical'];
  // Ids of earlier versions, onto the layout that took their place.
  const OLDER = {
    glass: 'glow-vertical',
    classic: 'glow-vertical',
    'glow-home': 'glow-vertical',
    capsule: 'capsule-lines',
    'lines-work': 'capsule-lines',
    calendar: 'calendar-side',
    'calendar-home': 'calendar-left',
    'calendar-senior': 'calendar-left',
    'calendar-work': 'calendar-left',
    'info-bar': 'pc-info-bar',
    'info-senior': 'pc-info-bar',
    'info-work': 'pc-info-bar',
    watchface: 'watchface-compact',
    'watch-senior': 'watchface-compact',
  };

  const layoutOf = (style) => {
    if (!style) return DEFAULT_LAYOUT;
    if (LAYOUTS.includes(style)) return style;
    return OLDER[style] || DEFAULT_LAYOUT;
  };

  // "1月5日 周一 · 农历腊月十七" or "Jan 5 Mon": the date, its parts, the weekday and the lunar text.
  const parseSub = (sub) => {
    const [solarPart, ...rest] = String(sub || '').split(' · ');
    const lunar = rest.join(' · ');
    const words = solarPart.trim().split(/\s+/).filter(Boolean);
    const zh = /^(\d{1,2})月(\d{1,2})日$/.exec(words[0] || '');
    if (zh) {
      return { md: words[0], month: `${zh[1]}月`, day: zh[2], week: words.slice(1).join(' '), lunar, solar: solarPart.trim() };
    }
    // English: month, day, weekday.
    return {
      md: words.slice(0, 2).join(' '), month: words[0] || '', day: words[1] || '',
      week: words.slice(2).join(' '), lunar, solar: solarPart.trim(),
    };
  };

  const params = new URLSearchParams(window.location.search);
  const time = params.get('time') || '--:--';
  const layout = layoutOf(params.get('style'));
  const sub = parseSub(params.get('sub'));
  const fields = { time, hour: time.split(':')[0], ...sub };

  document.body.setAttribute('data-style', layout);
  for (const el of document.querySelectorAll('[data-f]')) el.textContent = fields[el.getAttribute('data-f')] || '';

  const card = document.getElementById('card');
  const watch = document.getElementById('watch');
  const isWatch = layout === 'watchface-compact';
  card.hidden = isWatch;
  watch.hidden = !isWatch;

  let faceTimer = null;
  const turnHands = () => {
    const now = new Date();
    const s = now.getSeconds();
    const m = now.getMinutes() + s / 60;
    const h = (now.getHours() % 12) + m / 60;
    watch.style.setProperty('--sec-angle', `${s * 6}deg`);
    watch.style.setProperty('--min-angle', `${m * 6}deg`);
    watch.style.setProperty('--hour-angle', `${h * 30}deg`);
    watch.classList.toggle('tick', s !== 0);
  };
  if (isWatch) {
    const ticks = document.getElementById('ticks');
    for (let i = 0; i < 60; i++) {
      const tick = document.createElement('span');
      tick.className = i % 5 === 0 ? 'cw-tick major' : 'cw-tick';
      tick.style.setProperty('--tick-angle', `${i * 6}deg`);
      ticks.appendChild(tick);
    }
    turnHands();
    faceTimer = setInterval(turnHands, 1000);
  }

  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    if (faceTimer) clearInterval(faceTimer);
    invoke('close_chime_popup', {}).catch(() => {});
  };

  for (const el of [card, watch]) el.addEventListener('click', close);

  setTimeout(() => {
    (isWatch ? watch : card).classList.add('fade-out');
    setTimeout(close, FADE_MS);
  }, STAY_MS);

  window.ChimePopup = { layoutOf, parseSub };
})();
