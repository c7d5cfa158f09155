/* DesktopDay: the widget's display mode and its top-bar menu (today focus,
 * "resident", the pin card). */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const MODE_KEY = 'desktop_day_display_mode_v1';

  Object.assign(D, {
    _displayMode: 'normal',

    // A stored "resident" is applied; "topmost" belongs to the pin card and is rewritten.
    async _restoreDisplayMode() {
      const stored = this.storageGet(MODE_KEY);
      if (stored === 'topmost') this.storageSet(MODE_KEY, 'normal');
      this._displayMode = stored === 'resident' ? 'resident' : 'normal';
      await this.cmd('set_desktop_widget_display_mode', { view: 'desktop-day', mode: this._displayMode });
    },

    async _chooseDisplayMode(mode) {
      const previous = this._displayMode;
      const next = mode === previous && mode !== 'normal' ? 'normal' : mode;
      this._displayMode = next;
      this.storageSet(MODE_KEY, next);
      const r = await this.cmd('set_desktop_widget_display_mode', { view: 'desktop-day', mode: next });
      if (r.ok && typeof r.value === 'string') {
        this._displayMode = r.value;
        this.storageSet(MODE_KEY, r.value);
        return;
      }
      this._displayMode = previous;
      this.storageSet(MODE_KEY, previous);
      this.toast('error', this.t('day.team.failed'));
    },

    _openWidgetMenu(x, y) {
      const entries = [
        { id: 'focus', key: 'day.menu.today_focus' },
        { id: 'resident', key: 'day.menu.resident', prefix: this._displayMode === 'resident' ? '✓ ' : '' },
        { id: 'pin', key: 'day.pin_card_title', prefix: window.PinCardFeed && window.PinCardFeed.isOpen() ? '✓ ' : '' },
      ];
      this.openMenu(entries, x, y, (id) => {
        if (id === 'focus') this.cmd('open_today_focus');
        else if (id === 'resident') this._chooseDisplayMode('resident');
        else if (id === 'pin' && window.PinCardFeed) window.PinCardFeed.toggleCard();
      });
    },
  });
})();
