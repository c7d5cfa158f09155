/* Settings sections "general" (autostart, language) and "appearance" (theme
 * cards, widget opacity, widget background image). */
(() => {
  'use strict';
  const kit = window.PageKit;
  const S = window.SettingsPage;
  const { el, t } = S;
  const sections = window.SettingsSections;

  const OPACITY_KEY = 'desktop_widget_opacity_v1';
  const WALLPAPER_KEY = 'desktop_widget_wallpaper_v1';
  const OPACITY_DEFAULT = 80;
  const WALLPAPER_MAX = 1920;
  const WALLPAPER_QUALITY = 0.85;
  const LANGS = [['zh-CN', '简体中文'], ['en-US', 'English']];

  // ---- general ---------------------------------------------------------------

  const fillAutostart = async (sw) => {
    try {
      S.setToggle(sw, (await kit.invoke('get_autostart_enabled')) === true);
    } catch (e) {
      console.warn('[Settings] 读取开机自启动失败:', e);
    }
  };

  const flipAutostart = async (sw) => {
    const before = S.isOn(sw);
    S.setToggle(sw, !before);
    sw.disabled = true;
    try {
      await kit.invoke('set_autostart_enabled', { enabled: !before });
    } catch (e) {
      window.WriteFailure.failed('autostart', e);
      S.setToggle(sw, before);
    } finally {
      sw.disabled = false;
    }
  };

  const currentLang = () => kit.storage.get('lang') || 'zh-CN';

  const chooseLang = (code) => {
    if (window.I18n && typeof window.I18n.set === 'function') {
      window.I18n.set(code);
      return;
    }
    kit.storage.set('lang', code);
    document.documentElement.setAttribute('lang', code);
    kit.emit('lang-changed', code);
    S.renderSection('basic');
  };

  sections.basic = (panel) => {
    panel.appendChild(S.title(t('settings.tab.basic')));
    const sw = S.toggle(false, 'tg-autostart');
    sw.addEventListener('click', () => flipAutostart(sw));
    panel.appendChild(S.row({ title: t('settings.basic.autostart_title'), desc: t('settings.basic.autostart_desc'), control: sw }));
    fillAutostart(sw);
    const lang = currentLang();
    const choices = LANGS.map(([code, label]) => {
      const b = el('button', 'lang-choice' + (code === lang ? ' active' : ''), label);
      b.type = 'button';
      b.setAttribute('data-lang', code);
      b.addEventListener('click', () => chooseLang(code));
      return b;
    });
    panel.appendChild(S.row({ title: t('settings.language.title'), desc: t('settings.language.desc'), control: choices }));
  };

  // ---- appearance ------------------------------------------------------------

  const THEMES = [
    { id: 'dark', name: 'settings.theme.dark', shown: true, card: 'linear-gradient(135deg, #111623 0%, #1c2336 100%)',
      text: '#f1f5f9', muted: 'rgba(241,245,249,0.72)', accent: '#94a3b8', onAccent: '#14110e' },
    { id: 'harbor', name: 'settings.theme.harbor', shown: true, card: 'linear-gradient(135deg, #0B2A55 0%, #0E376B 100%)',
      stage: 'linear-gradient(135deg, #164C86 0%, #081F42 100%)', border: 'rgba(79, 184, 255, 0.46)',
      shadow: '0 2px 10px rgba(2, 12, 31, 0.34)', text: '#EEF7FF', muted: 'rgba(238,247,255,0.72)', accent: '#4FB8FF', onAccent: '#14110e' },
    { id: 'sepia', name: 'settings.theme.sepia', shown: true, card: 'linear-gradient(135deg, #fffaf4 0%, #fff6ef 100%)',
      stage: 'linear-gradient(135deg, #efe2d6 0%, #e4d1c2 100%)', border: 'rgba(214, 184, 158, 0.72)',
      shadow: '0 2px 8px rgba(137, 82, 40, 0.12)', text: '#38281f', muted: 'rgba(56,40,31,0.72)', accent: '#F2A05F', onAccent: '#14110e' },
    { id: 'ocean', name: 'settings.theme.ocean', shown: true, card: 'linear-gradient(135deg, #f5fbff 0%, #ebf7fd 100%)',
      text: '#163246', muted: 'rgba(22,50,70,0.72)', accent: '#2F7EA6' },
    { id: 'iris', name: 'settings.theme.iris', shown: true, card: 'linear-gradient(135deg, #fffcff 0%, #f9f1fc 100%)',
      stage: 'linear-gradient(135deg, #efe4f6 0%, #f8edf9 100%)', border: 'rgba(161, 74, 184, 0.28)',
      shadow: '0 2px 8px rgba(126, 70, 154, 0.10)', text: '#352243', muted: 'rgba(53,34,67,0.72)', accent: '#A14AB8' },
    { id: 'high-contrast', name: 'settings.theme.high_contrast', shown: false, card: '#000000',
      text: '#ffffff', muted: '#a3a3a3', accent: '#fbbf24', onAccent: '#000000' },
    { id: 'mountain', name: 'settings.theme.mountain', shown: true,
      card: 'linear-gradient(165deg, #4a6b5c 0%, #2d4a5a 50%, #2a4537 100%)', text: '#f0f9ff', muted: 'rgba(240,249,255,0.9)',
      accent: '#86efac', onAccent: '#0f2a1b' },
  ];
  const TIMELINE = [['09:00', 85, false], ['10:30', 70, true], ['14:00', 90, false], ['16:30', 65, false]];
  const WEEKDAYS = ['weekday.sun_short', 'weekday.mon_short', 'weekday.tue_short', 'weekday.wed_short',
    'weekday.thu_short', 'weekday.fri_short', 'weekday.sat_short'];

  const styled = (tag, cls, style, text) => {
    const e = el(tag, cls, text);
    Object.assign(e.style, style);
    return e;
  };

  const dayMini = (p) => {
    const card = styled('div', 'mini-day', { background: p.card, color: p.text });
    if (p.border) card.style.border = '1px solid ' + p.border;
    if (p.shadow) card.style.boxShadow = p.shadow;
    const head = el('div', 'mini-head');
    head.appendChild(styled('span', 'mini-logo', { background: p.accent }));
    head.appendChild(styled('span', 'mini-dot', { background: p.text, opacity: '0.4' }));
    head.appendChild(styled('span', 'mini-dot', { background: p.text, opacity: '0.4' }));
    card.appendChild(head);
    card.appendChild(el('div', 'mini-date', t('settings.appearance.preview_date')));
    for (const [time, width, done] of TIMELINE) {
      const line = el('div', 'mini-line');
      line.appendChild(styled('span', 'mini-time', { color: p.muted }, time));
      line.appendChild(styled('span', 'mini-bar', { background: p.text, width: width + '%', opacity: done ? '0.18' : '0.45' }));
      line.appendChild(styled('span', 'mini-check' + (done ? ' done' : ''),
        done ? { background: p.accent } : { border: '1px solid ' + p.muted }));
      card.appendChild(line);
    }
    return card;
  };

  const monthMini = (theme) => {
    const p = theme;
    const card = styled('div', 'mini-month', { background: p.card, color: p.text });
    if (p.border) card.style.border = '1px solid ' + p.border;
    if (p.shadow) card.style.boxShadow = p.shadow;
    card.appendChild(el('div', 'mini-month-title', t('settings.appearance.preview_month')));
    const grid = el('div', 'mini-grid');
    for (const k of WEEKDAYS) grid.appendChild(styled('span', 'mini-wd', { color: p.muted }, t(k)));
    for (let i = 0; i < 35; i++) {
      const day = i - 3;
      const cell = el('span', 'mini-cell', day >= 1 && day <= 31 ? String(day) : '');
      if (day === 13) {
        Object.assign(cell.style, { background: p.accent, fontWeight: '700', color: p.onAccent || '#ffffff' });
        cell.classList.add('today');
      } else {
        Object.assign(cell.style, { color: p.text });
      }
      grid.appendChild(cell);
    }
    card.appendChild(grid);
    return card;
  };

  const themeCard = (theme, current) => {
    const active = theme.id === current;
    const card = el('button', 'theme-card' + (active ? ' active' : ''));
    card.type = 'button';
    card.setAttribute('data-theme', theme.id);
    const stage = el('div', 'theme-stage');
    if (theme.stage) stage.style.background = theme.stage;
    stage.append(dayMini(theme), monthMini(theme));
    const label = el('div', 'theme-label');
    label.appendChild(el('span', 'theme-name', t(theme.name)));
    if (active) label.appendChild(el('span', 'theme-tag', t('settings.appearance.current_tag')));
    card.append(stage, label);
    card.addEventListener('click', () => {
      if (window.Theme) window.Theme.set(theme.id);
      S.renderSection('appearance');
    });
    return card;
  };

  const readOpacity = () => {
    const raw = kit.storage.get(OPACITY_KEY);
    const n = Number(raw);
    return raw !== null && raw !== '' && Number.isInteger(n) && n >= 60 && n <= 100 ? n : OPACITY_DEFAULT;
  };

  let lastSeq = Date.now();
  const STRENGTHS = [
    ['--widget-bg-strength', (v) => v],
    ['--widget-surface-strength', (v) => 10 + 0.525 * v],
    ['--widget-card-strength', (v) => 18 + 0.35 * v],
    ['--widget-field-strength', (v) => 12 + 0.28 * v],
    ['--widget-popover-strength', (v) => 24 + 0.48 * v],
  ];
  const applyOpacity = (v) => {
    kit.storage.set(OPACITY_KEY, String(v));
    for (const [name, f] of STRENGTHS) document.documentElement.style.setProperty(name, Math.round(f(v)) + '%');
    lastSeq = Math.max(lastSeq + 1, Date.now());
    kit.emit('widget-opacity-changed', { value: v, seq: lastSeq });
  };

  const opacityBlock = (panel) => {
    panel.appendChild(S.heading(t('settings.appearance.opacity_title')));
    const value = readOpacity();
    const wrap = el('div', 'opacity-row');
    const slider = el('input', 'opacity-slider');
    Object.assign(slider, { type: 'range', min: '60', max: '100', step: '5', value: String(value) });
    const label = el('span', 'opacity-value', value + '%');
    slider.addEventListener('input', () => {
      const v = Number(slider.value);
      label.textContent = v + '%';
      applyOpacity(v);
    });
    wrap.append(slider, label);
    panel.appendChild(wrap);
    panel.appendChild(el('div', 'panel-row-desc', t('settings.appearance.opacity_desc')));
  };

  const importWallpaper = async (file) => {
    try {
      const scaled = await S.loadScaled(file, WALLPAPER_MAX);
      const url = scaled.encode(WALLPAPER_QUALITY);
      if (!window.WriteFailure.store(WALLPAPER_KEY, url)) return;
      S.renderSection('appearance');
    } catch (e) {
      console.error('[Settings] 背景图导入失败:', e);
    }
  };

  const wallpaperBlock = (panel) => {
    panel.appendChild(S.heading(t('settings.appearance.wallpaper_title')));
    const image = kit.storage.get(WALLPAPER_KEY);
    const picker = el('input');
    Object.assign(picker, { type: 'file', accept: 'image/*', hidden: true });
    picker.addEventListener('change', () => {
      const file = picker.files && picker.files[0];
      picker.value = '';
      if (file) importWallpaper(file);
    });
    const card = el('div', 'wallpaper-card' + (image ? ' has-image' : ''));
    card.setAttribute('role', 'button');
    card.tabIndex = 0;
    const open = () => picker.click();
    card.addEventListener('click', open);
    card.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); open(); }
    });
    if (image) {
      card.style.backgroundImage = `url("${image.replace(/"/g, '%22')}")`;
      const clear = el('button', 'wallpaper-clear', '✕');
      clear.type = 'button';
      clear.title = t('settings.appearance.wallpaper_clear');
      clear.setAttribute('aria-label', clear.title);
      clear.addEventListener('click', (e) => {
        e.stopPropagation();
        kit.storage.remove(WALLPAPER_KEY);
        S.renderSection('appearance');
      });
      const strip = el('div', 'wallpaper-strip');
      strip.append(el('span', '', t('settings.appearance.wallpaper_label')), el('span', 'wallpaper-replace', t('settings.appearance.wallpaper_replace')));
      card.append(clear, strip);
    } else {
      card.append(el('div', 'wallpaper-plus', '＋'), el('div', 'wallpaper-empty', t('settings.appearance.wallpaper_empty')),
        el('div', 'wallpaper-hint', t('settings.appearance.wallpaper_hint')));
    }
    panel.append(card, picker, el('div', 'panel-row-desc', t('settings.appearance.wallpaper_default_desc')));
  };

  sections.appearance = (panel) => {
    panel.appendChild(S.title(t('settings.tab.appearance')));
    panel.appendChild(S.heading(t('settings.appearance.theme_title')));
    const current = window.Theme ? window.Theme.get() : 'dark';
    const grid = el('div', 'theme-grid');
    for (const theme of THEMES) if (theme.shown) grid.appendChild(themeCard(theme, current));
    panel.appendChild(grid);
    if (current === 'dark') opacityBlock(panel);
    wallpaperBlock(panel);
  };

  window.SettingsGeneral = { THEMES, readOpacity, importWallpaper };
})();
