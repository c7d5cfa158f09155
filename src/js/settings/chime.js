/* Settings section "chime": when to chime (hourly, half hour), how (card,
 * tone), the card layout with live previews and the tone. */
(() => {
  'use strict';
  const S = window.SettingsPage;
  const { el, t } = S;

  const SUB_RE = /^(\d{1,2})月(\d{1,2})日\s*(周[一二三四五六日天]|星期[一二三四五六日天])?\s*(?:·\s*)?(.*)$/;
  const WEEKDAYS = ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六'];
  const chime = () => window.Chime || null;
  const two = (n) => (n < 10 ? '0' : '') + n;

  const P = 'settings.chime.preview.';
  const tipFor = (hour) => {
    const h = Number(hour);
    if (typeof hour !== 'number' || !Number.isFinite(h)) return t(`${P}on_the_hour`);
    if (h < 11) return t(`${P}tip_morning`);
    if (h < 14) return t(`${P}tip_noon`);
    if (h < 18) return t(`${P}tip_afternoon`);
    if (h < 22) return t(`${P}tip_evening`);
    return t(`${P}tip_night`);
  };
  // English names the month and the weekday in words; Chinese keeps the numbers and "星期".
  const english = () => !!(window.I18n && window.I18n.get() === 'en-US');
  const monthName = (m) => (english() ? new Date(2000, m - 1, 1).toLocaleDateString('en-US', { month: 'short' }) : m);

  // Month, day, weekday ("星期X"), its short form and the lunar text of the preview.
  const previewDate = (now) => {
    const c = chime();
    let sub = '';
    try { sub = c && typeof c.buildSubText === 'function' ? String(c.buildSubText(now)) : ''; } catch (_) { sub = ''; }
    if (!sub) sub = t('settings.chime.date_fmt', { month: now.getMonth() + 1, day: now.getDate() });
    const m = SUB_RE.exec(sub);
    let month = now.getMonth() + 1;
    let day = now.getDate();
    let weekday = WEEKDAYS[now.getDay()];
    let lunar = '';
    if (m) {
      month = Number(m[1]);
      day = Number(m[2]);
      if (m[3]) weekday = m[3].replace(/^周/, '星期').replace(/天$/, '日');
      lunar = m[4] || '';
    }
    if (english()) {
      return { month, day, weekday: now.toLocaleDateString('en-US', { weekday: 'long' }),
        short: now.toLocaleDateString('en-US', { weekday: 'short' }), lunar };
    }
    return { month, day, weekday, short: weekday.replace('星期', '周'), lunar };
  };
  const monthText = (d) => t(`${P}month`, { month: monthName(d.month) });
  const monthDay = (d) => t(`${P}month_day`, { month: monthName(d.month), day: d.day });

  const span = (cls, text) => el('span', cls, text);
  const block = (cls, ...children) => {
    const d = el('div', cls);
    for (const c of children) d.appendChild(typeof c === 'string' ? document.createTextNode(c) : c);
    return d;
  };

  // Every block any layout may show; the layout's rules hide the rest.
  const cardMarkup = (layout, now) => {
    const d = previewDate(now);
    const time = `${two(now.getHours())}:${two(now.getMinutes())}`;
    const lunar = d.lunar || t(`${P}lunar`);
    const badge = layout === 'glow-vertical'
      ? block('cc-badge', block('cc-badge-main', two(d.day)), block('cc-badge-sub', d.short))
      : block('cc-badge', block('cc-badge-main', two(now.getHours())));
    return block('chime-card',
      span('cc-close', '✕'),
      badge,
      block('cc-date', block('cc-month', monthText(d)), block('cc-day', two(d.day)), block('cc-week', d.short)),
      block('cc-left-date', block('cc-left-md', monthDay(d)), block('cc-left-week', d.weekday)),
      block('cc-info',
        block('cc-top', span('cc-top-date', monthDay(d)), span('cc-top-pill', d.short)),
        block('cc-head', span('cc-head-time', time), span('cc-head-week', d.short)),
        block('cc-time-row', time),
        block('cc-label', t(`${P}label`)),
        block('cc-time', time),
        block('cc-solar', t(`${P}solar`, { year: now.getFullYear() })),
        block('cc-compact-date', `${d.month}/${d.day} ${d.short}`),
        block('cc-lunar', lunar),
        block('cc-tip', tipFor(now.getHours())),
        block('cc-pill', t(`${P}on_the_hour`))),
      block('cc-hour', two(now.getHours())));
  };

  const handAngles = (now) => {
    const h = now.getHours();
    const m = now.getMinutes();
    const s = now.getSeconds();
    return { hour: (h % 12 + m / 60 + s / 3600) * 30, min: (m + s / 60) * 6, sec: s * 6 };
  };

  const watchMarkup = (now) => {
    const d = previewDate(now);
    const watch = block('chime-watch', span('cw-close', '×'), block('cw-ring'));
    const ticks = block('cw-ticks');
    for (let i = 0; i < 12; i++) {
      const tick = el('span', 'cw-tick' + (i % 3 === 0 ? ' major' : ''));
      tick.style.setProperty('--tick-angle', i * 30 + 'deg');
      ticks.appendChild(tick);
    }
    watch.appendChild(ticks);
    for (const n of [12, 3, 6, 9]) watch.appendChild(span('cw-num n' + n, String(n)));
    watch.append(block('cw-date', `${monthDay(d)} ${d.short}`), block('cw-lunar', d.lunar || t(`${P}lunar`)),
      block('cw-digital', ''), el('span', 'cw-hand hour'), el('span', 'cw-hand min'), el('span', 'cw-hand sec'));
    const refresh = (at) => {
      const a = handAngles(at);
      watch.style.setProperty('--hour-angle', a.hour + 'deg');
      watch.style.setProperty('--min-angle', a.min + 'deg');
      watch.style.setProperty('--sec-angle', a.sec + 'deg');
      watch.querySelector('.cw-digital').textContent = `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
      watch.classList.remove('tick');
      void watch.offsetWidth;
      watch.classList.add('tick');
    };
    refresh(now);
    // On each whole second, until the card has left the document.
    const next = () => {
      setTimeout(() => {
        if (!watch.isConnected) return;
        refresh(new Date());
        next();
      }, 1000 - (Date.now() % 1000));
    };
    next();
    return watch;
  };

  const save = (s) => chime().saveSettings(s);
  const rerender = () => S.renderSection('chime');

  const switchRow = (titleKey, descKey, on, onClick) => {
    const sw = S.toggle(on);
    sw.addEventListener('click', onClick);
    return S.row({ title: t(titleKey), desc: t(descKey), control: sw });
  };

  const flipTime = (field) => {
    const s = chime().loadSettings();
    s[field] = !s[field];
    if (!s.hourly && !s.halfHour) {
      s.showCard = false;
      s.playSound = false;
    }
    save(s);
    rerender();
  };

  const flipMethod = (field) => {
    const s = chime().loadSettings();
    if (!s.hourly && !s.halfHour) {
      S.toast(t('settings.chime.toast_open_time_first'), 'warn');
      return;
    }
    const other = field === 'showCard' ? 'playSound' : 'showCard';
    if (s[field] && !s[other]) {
      S.toast(t('settings.chime.toast_keep_one_method'), 'warn');
      return;
    }
    s[field] = !s[field];
    save(s);
    rerender();
  };

  const chosenLayout = (s) => {
    const c = chime();
    return c.personaFromStyle(s.cardStyle || s.cardPersona);
  };

  const layoutGrid = (s) => {
    const c = chime();
    const chosen = chosenLayout(s);
    const grid = el('div', 'chime-style-grid');
    const now = new Date();
    const styles = typeof c.stylesForTheme === 'function' ? c.stylesForTheme() : c.CARD_STYLES;
    for (const style of styles) {
      const active = style.key === s.cardStyle || style.key === chosen;
      const choice = el('button', 'chime-style' + (active ? ' active' : ''));
      choice.type = 'button';
      choice.setAttribute('data-layout', style.key);
      const stage = el('div', 'chime-stage');
      stage.setAttribute('data-style', style.key);
      stage.appendChild(style.key === 'watchface-compact' ? watchMarkup(now) : cardMarkup(style.key, now));
      const label = el('div', 'chime-style-label');
      label.appendChild(el('span', 'chime-style-name', style.label));
      if (active) label.appendChild(el('span', 'theme-tag', t('settings.chime.current_tag')));
      choice.append(stage, label, el('div', 'chime-style-target', style.target));
      choice.addEventListener('click', () => {
        const next = c.loadSettings();
        next.cardPersona = style.persona;
        next.cardStyle = style.key;
        save(next);
        rerender();
      });
      grid.appendChild(choice);
    }
    return grid;
  };

  const toneList = (s) => {
    const c = chime();
    const list = el('div', 'chime-tones');
    for (const sound of c.SOUNDS) {
      const current = sound.key === s.sound;
      const tryBtn = S.actionBtn(t('settings.chime.try_btn'), { ghost: true });
      tryBtn.addEventListener('click', () => c.playSound(sound.key));
      const pick = S.actionBtn(current ? t('settings.chime.current_tag') : t('settings.chime.pick_btn'), { ghost: !current });
      pick.classList.add('chime-pick');
      pick.addEventListener('click', () => {
        const next = c.loadSettings();
        next.sound = sound.key;
        save(next);
        rerender();
      });
      const r = S.row({ title: sound.label, control: [tryBtn, pick], cls: 'chime-tone' + (current ? ' active' : '') });
      r.setAttribute('data-sound', sound.key);
      list.appendChild(r);
    }
    return list;
  };

  window.SettingsSections.chime = (panel) => {
    panel.appendChild(S.title(t('settings.tab.chime')));
    const c = chime();
    if (!c) {
      panel.appendChild(el('div', 'panel-intro', t('settings.chime.audio_not_loaded')));
      return;
    }
    let s = c.loadSettings();
    if (!s.hourly && !s.halfHour && (s.showCard || s.playSound)) {
      s.showCard = false;
      s.playSound = false;
      s = save(s);
    }
    panel.appendChild(S.heading(t('settings.chime.group_time_title')));
    panel.appendChild(switchRow('settings.chime.hourly_label', 'settings.chime.hourly_desc', !!s.hourly, () => flipTime('hourly')));
    panel.appendChild(switchRow('settings.chime.half_label', 'settings.chime.half_desc', !!s.halfHour, () => flipTime('halfHour')));
    if (!s.hourly && !s.halfHour) return;
    panel.appendChild(S.heading(t('settings.chime.group_method_title')));
    panel.appendChild(switchRow('settings.chime.show_card_label', 'settings.chime.show_card_desc', !!s.showCard, () => flipMethod('showCard')));
    if (s.showCard) {
      panel.appendChild(S.heading(t('settings.chime.card_style_title')));
      panel.appendChild(el('div', 'panel-row-desc', t('settings.chime.card_style_desc')));
      panel.appendChild(layoutGrid(s));
    }
    panel.appendChild(switchRow('settings.chime.play_sound_label', 'settings.chime.play_sound_desc', !!s.playSound, () => flipMethod('playSound')));
    if (s.playSound) {
      panel.appendChild(S.heading(t('settings.chime.tone_title')));
      panel.appendChild(toneList(s));
    }
  };

  window.SettingsChime = { tipFor, previewDate, handAngles };
})();
