/* DesktopDay: the silent update check, its confirmation and the download overlay. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const R = window.DayRules;
  const P = window.PageKit;
  const SNOOZE_KEY = 'updater_snooze';
  const SNOOZE_MS = 12 * 3600 * 1000;
  const ERROR_MAX = 160;

  const el = (tag, cls, text) => {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  };

  Object.assign(D, {
    _updateChecking: false,
    _updateOverlay: null,

    async checkUpdateSilent() {
      if (this._updateChecking || !(window.API && window.API.token)) return;
      this._updateChecking = true;
      try {
        const r = await this.cmd('check_for_update');
        if (!r.ok) return;
        const info = r.value;
        const U = window.QuonUpdateState;
        if (!info || typeof info !== 'object' || !info.version) { if (U) U.clear(); return; }
        if (U) U.set(info);
        if (R.isSnoozed(this.storageGet(SNOOZE_KEY), info.version, Date.now())) return;
        if (this._updateOverlay) return;
        this._showUpdateConfirm(info);
      } finally {
        this._updateChecking = false;
      }
    },

    _updateMask(kind) {
      const mask = el('div', `upd-mask ${kind}`);
      const card = el('div', 'upd-card');
      card.setAttribute('role', 'dialog');
      mask.appendChild(card);
      document.body.appendChild(mask);
      this._updateOverlay = mask;
      return card;
    },

    _closeUpdateOverlay() {
      if (this._updateOverlay) this._updateOverlay.remove();
      this._updateOverlay = null;
      if (this._progressUnlisten) { try { this._progressUnlisten(); } catch (_) { /* gone */ } this._progressUnlisten = null; }
    },

    // Only the buttons close it; a click beside the card does nothing.
    _showUpdateConfirm(info) {
      const card = this._updateMask('upd-confirm');
      const close = el('button', 'upd-close', '×');
      close.type = 'button';
      close.setAttribute('aria-label', this.t('updater.close'));
      card.appendChild(close);
      card.appendChild(el('h3', 'upd-title', this.t('updater.confirm_title', { version: `v${info.version}` })));
      if (info.current_version) card.appendChild(el('div', 'upd-current', this.t('updater.current_fmt', { version: `v${info.current_version}` })));
      card.appendChild(el('div', 'upd-notes', String(info.body || '').trim() || this.t('updater.day_default_notes')));
      const row = el('div', 'upd-actions');
      const later = el('button', 'upd-btn ghost', this.t('updater.confirm_later'));
      const now = el('button', 'upd-btn primary', this.t('updater.confirm_ok'));
      later.type = now.type = 'button';
      row.append(later, now);
      card.appendChild(row);
      const snooze = () => {
        this.storageSet(SNOOZE_KEY, JSON.stringify({ version: String(info.version), until: Date.now() + SNOOZE_MS }));
        this._closeUpdateOverlay();
      };
      later.addEventListener('click', snooze);
      close.addEventListener('click', snooze);
      now.addEventListener('click', () => { this._closeUpdateOverlay(); this._installUpdate(); });
    },

    async _installUpdate() {
      const card = this._updateMask('upd-progress');
      card.appendChild(el('h3', 'upd-title', this.t('updater.downloading')));
      const pct = el('div', 'upd-percent', '');
      const bar = el('div', 'upd-bar');
      const fill = el('div', 'upd-fill');
      bar.appendChild(fill);
      const line = el('div', 'upd-line', this.t('updater.preparing'));
      const hint = el('div', 'upd-hint', this.t('updater.install_hint'));
      card.append(pct, bar, line, hint);
      let done = 0;
      const show = (percent, text) => {
        pct.textContent = percent === null ? '' : `${percent}%`;
        fill.style.width = percent === null ? '' : `${percent}%`;
        line.textContent = text;
      };
      this._progressUnlisten = await P.listen('update-download-progress', (e) => {
        const p = P.payloadOf(e) || {};
        done += Number(p.chunk) || 0;
        const r = R.progressTexts(done, Number(p.total) || 0, this.t);
        show(r.percent, r.line);
      });
      const r = await this.cmd('download_and_install_update');
      if (r.ok) { show(100, this.t('updater.installed')); return; }
      const mask = this._updateOverlay;
      if (mask) mask.classList.add('failed');
      card.querySelector('.upd-title').textContent = this.t('updater.error');
      pct.textContent = '';
      line.textContent = String(r.error || '').slice(0, ERROR_MAX);
      hint.textContent = this.t('updater.retry_in_tray');
      const closeBtn = el('button', 'upd-btn', this.t('updater.close'));
      closeBtn.type = 'button';
      closeBtn.addEventListener('click', () => this._closeUpdateOverlay());
      card.appendChild(closeBtn);
    },
  });

  P.injectStyle('day-update-prompt', `
.upd-mask { position: fixed; inset: 0; z-index: 60; display: flex; align-items: center; justify-content: center; background: rgba(0,0,0,.45); }
.upd-card { position: relative; width: min(320px, calc(100vw - 32px)); box-sizing: border-box; padding: 16px; border-radius: 12px;
  background: var(--bg-panel-grad-2, #181e2e); border: 1px solid var(--border-default, rgba(255,255,255,.2)); display: flex; flex-direction: column; gap: 8px; }
.upd-title { margin: 0; font-size: 15px; padding-right: 20px; }
.upd-close { position: absolute; right: 8px; top: 8px; border: 0; background: transparent; font-size: 16px; }
.upd-current, .upd-line, .upd-hint { font-size: 12px; color: var(--text-secondary, #a0aec0); }
.upd-notes { white-space: pre-wrap; max-height: 160px; overflow-y: auto; font-size: 13px; }
.upd-actions { display: flex; gap: 8px; justify-content: flex-end; }
.upd-btn { border-radius: 8px; padding: 4px 12px; border: 1px solid var(--border-default, rgba(255,255,255,.2)); background: transparent; }
.upd-btn.primary { background: var(--accent, #d0ad8e); color: #000; border-color: transparent; }
.upd-bar { height: 6px; border-radius: 3px; background: rgba(255,255,255,.12); overflow: hidden; }
.upd-fill { height: 100%; width: 0; background: var(--accent, #d0ad8e); }
.upd-percent { font-variant-numeric: tabular-nums; font-weight: 600; }
.upd-mask.failed .upd-card { border-color: var(--danger, #ef4444); }
.upd-mask.failed .upd-title { color: var(--danger, #ef4444); }`);
})();
