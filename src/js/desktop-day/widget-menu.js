/* DayWidgetMenu: the widget's display mode and its top-bar menu (today focus,
 * "resident", the pin card). make(D) takes the page's helpers (cmd, t, toast,
 * storage), its menu (openMenu) and the mode it keeps on the page
 * (_displayMode). */
(() => {
  'use strict';
  const MODE_KEY = 'desktop_day_display_mode_v1';

  const make = (D) => {
    const self = {
      // A stored "resident" is applied; "topmost" belongs to the pin card and is rewritten.
      async _restoreDisplayMode() {
        const stored = D.storageGet(MODE_KEY);
        if (stored === 'topmost') D.storageSet(MODE_KEY, 'normal');
        D._displayMode = stored === 'resident' ? 'resident' : 'normal';
        await D.cmd('set_desktop_widget_display_mode', { view: 'desktop-day', mode: D._displayMode });
      },

      async _chooseDisplayMode(mode) {
        const previous = D._displayMode;
        const next = mode === previous && mode !== 'normal' ? 'normal' : mode;
        D._displayMode = next;
        D.storageSet(MODE_KEY, next);
        const r = await D.cmd('set_desktop_widget_display_mode', { view: 'desktop-day', mode: next });
        if (r.ok && typeof r.value === 'string') {
          D._displayMode = r.value;
          D.storageSet(MODE_KEY, r.value);
          return;
        }
        D._displayMode = previous;
        D.storageSet(MODE_KEY, previous);
        D.toast('error', D.t('day.team.failed'));
      },

      _openWidgetMenu(x, y) {
        const entries = [
          { id: 'focus', key: 'day.menu.today_focus' },
          { id: 'resident', key: 'day.menu.resident', prefix: D._displayMode === 'resident' ? '✓ ' : '' },
          { id: 'pin', key: 'day.pin_card_title', prefix: window.PinCardFeed.isOpen() ? '✓ ' : '' },
        ];
        D.timelineInput.openMenu(entries, x, y, (id) => {
          if (id === 'focus') D.cmd('open_today_focus');
          else if (id === 'resident') self._chooseDisplayMode('resident');
          else if (id === 'pin') window.PinCardFeed.toggleCard();
        });
      },
    };
    return self;
  };

  window.DayWidgetMenu = { make };
})();
