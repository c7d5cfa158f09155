/* DayUpdatePrompt: the silent update check, its confirmation and the
 * download overlay. make(D) takes the page's helpers (cmd, t, storage); the
 * check's own state stays here. */
(() => {
  'use strict';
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

  const make = (D) => {
    const self = {
      _updateChecking: false,
      _updateOverlay: null,

      async checkUpdateSilent() {
        if (self._updateChecking || !window.API.token) return;
        self._updateChecking = true;
        try {
          const r = await D.cmd('check_for_update');
          if (!r.ok) return;
          const info = r.value;
          const U = window.QuonUpdateState;
          if (!info || typeof info !== 'object' || !info.version) { U.clear(); return; }
          U.set(info);
          if (R.isSnoozed(D.storageGet(SNOOZE_KEY), info.version, Date.now())) return;
          if (self._updateOverlay) return;
          self._showUpdateConfirm(info);
        } finally {
          self._updateChecking = false;
        }
      },

      _updateMask(kind) {
        const mask = el('div', `upd-mask ${kind}`);
        const card = el('div', 'upd-card');
        card.setAttribute('role', 'dialog');
        mask.appendChild(card);
        document.body.appendChild(mask);
        self._updateOverlay = mask;
        return card;
      },

      _closeUpdateOverlay() {
        if (self._updateOverlay) self._updateOverlay.remove();
        self._updateOverlay = null;
        if (self._progressUnlisten) { try { self._progressUnlisten(); } catch (_) { /* gone */ } self._progressUnlisten = null; }
      },

      // Only the buttons close it; a click beside the card does nothing.
      _showUpdateConfirm(info) {
        const card = self._updateMask('upd-confirm');
        const close = el('button', 'upd-close', '×');
        close.type = 'button';
        close.setAttribute('aria-label', D.t('updater.close'));
        card.appendChild(close);
        card.appendChild(el('h3', 'upd-title', D.t('updater.confirm_title', { version: `v${info.version}` })));
        if (info.current_version) card.appendChild(el('div', 'upd-current', D.t('updater.current_fmt', { version: `v${info.current_version}` })));
        card.appendChild(el('div', 'upd-notes', String(info.body || '').trim() || D.t('updater.day_default_notes')));
        const row = el('div', 'upd-actions');
        const later = el('button', 'upd-btn ghost', D.t('updater.confirm_later'));
        const now = el('button', 'upd-btn primary', D.t('updater.confirm_ok'));
        later.type = now.type = 'button';
        row.append(later, now);
        card.appendChild(row);
        const snooze = () => {
          D.storageSet(SNOOZE_KEY, JSON.stringify({ version: String(info.version), until: Date.now() + SNOOZE_MS }));
          self._closeUpdateOverlay();
        };
        later.addEventListener('click', snooze);
        close.addEventListener('click', snooze);
        now.addEventListener('click', () => { self._closeUpdateOverlay(); self._installUpdate(); });
      },

      async _installUpdate() {
        const card = self._updateMask('upd-progress');
        card.appendChild(el('h3', 'upd-title', D.t('updater.downloading')));
        const pct = el('div', 'upd-percent', '');
        const bar = el('div', 'upd-bar');
        const fill = el('div', 'upd-fill');
        bar.appendChild(fill);
        const line = el('div', 'upd-line', D.t('updater.preparing'));
        const hint = el('div', 'upd-hint', D.t('updater.install_hint'));
        card.append(pct, bar, line, hint);
        let done = 0;
        const show = (percent, text) => {
          pct.textContent = percent === null ? '' : `${percent}%`;
          fill.style.width = percent === null ? '' : `${percent}%`;
          line.textContent = text;
        };
        self._progressUnlisten = await P.listen('update-download-progress', (e) => {
          const p = P.payloadOf(e) || {};
          done += Number(p.chunk) || 0;
          const r = R.progressTexts(done, Number(p.total) || 0, D.t);
          show(r.percent, r.line);
        });
        const r = await D.cmd('download_and_install_update');
        if (r.ok) { show(100, D.t('updater.installed')); return; }
        const mask = self._updateOverlay;
        if (mask) mask.classList.add('failed');
        card.querySelector('.upd-title').textContent = D.t('updater.error');
        pct.textContent = '';
        line.textContent = String(r.error || '').slice(0, ERROR_MAX);
        hint.textContent = D.t('updater.retry_in_tray');
        const closeBtn = el('button', 'upd-btn', D.t('updater.close'));
        closeBtn.type = 'button';
        closeBtn.addEventListener('click', () => self._closeUpdateOverlay());
        card.appendChild(closeBtn);
      },
    };
    return self;
  };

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

  window.DayUpdatePrompt = { make };
})();
