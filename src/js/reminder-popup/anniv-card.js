/* The anniversary card of the popup: the days left in big type, the name
 * without the service's wrapper, and the date line. */
(() => {
  'use strict';

  const RP = window.ReminderPopup;
  const { state, t, str, el, button, closeWin } = RP;
  const { emit } = window.PageKit;

  const COLOURS = ['red', 'pink', 'orange', 'yellow', 'green', 'cyan', 'purple', 'blue'];
  const DARK_THEMES = ['dark', 'ink', 'mountain', 'high-contrast'];

  const LEADING_EMOJI = /^[\p{Extended_Pictographic}\p{Emoji_Modifier}\uFE0F\u200D\s]+/u;
  // "还有 3 天就是「妈妈生日」" or "今天就是“妈妈生日”!" -> 妈妈生日
  const WRAPPER = /^(?:还有\s*-?\d+\s*天就是|今天就是)\s*["'“”‘’「」『』《》]?(.*?)["'“”‘’「」『』《》]?\s*[!！~～]*$/u;

  const cleanTitle = (title) => {
    const noEmoji = str(title).replace(LEADING_EMOJI, '').trim();
    const m = WRAPPER.exec(noEmoji);
    return (m && m[1].trim()) || noEmoji;
  };

  const colourOf = (c) => (COLOURS.includes(str(c)) ? str(c) : 'pink');
  const schemeOf = (theme) => (DARK_THEMES.includes(str(theme)) ? 'dark' : 'light');

  const render = (data, root, theme) => {
    root.classList.add('rp-anniv');
    root.dataset.annivColor = colourOf(data.annivColor);
    root.dataset.annivScheme = schemeOf(theme);

    const days = Number(data.annivDaysLeft);
    const left = Number.isFinite(days) ? Math.trunc(days) : 0;
    const big = el('div', 'rp-anniv-days');
    if (left === 0) {
      big.append(el('span', 'rp-anniv-number', t('anniv.popup.today')), el('span', 'rp-anniv-label', t('anniv.popup.today_label')));
    } else {
      big.append(el('span', 'rp-anniv-number', String(Math.abs(left))),
        el('span', 'rp-anniv-label', left > 0 ? t('anniv.popup.days_ahead') : t('anniv.popup.days_past')));
    }

    const info = el('div', 'rp-anniv-info');
    const head = el('div', 'rp-head');
    head.append(el('span', 'rp-icon', str(data.annivIcon) || '🎉'), el('span', 'rp-title', cleanTitle(data.title) || t('reminder.anniv.title')));
    info.append(head);
    const next = str(data.annivNextDate);
    if (next) {
      const md = next.slice(0, 10).slice(-5);
      info.append(el('div', 'rp-anniv-meta', (str(data.annivRecurrence) === 'yearly' ? t('anniv.popup.yearly') : '') + md));
    }
    const actions = el('div', 'rp-actions');
    actions.append(
      button('rp-btn', t('reminder.dismiss'), () => closeWin()),
      button('rp-btn rp-primary', t('anniv.popup.go'), () => {
        emit('anniv-popup-go', { annivId: state.annivId || str(data.annivId) });
        closeWin();
      }),
    );
    info.append(actions);
    root.append(big, info);
  };

  RP.annivCard = { render, cleanTitle, colourOf, schemeOf };
})();
