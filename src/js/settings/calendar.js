/* Settings section "calendar": outside calendar platforms bound to the
 * account (CalDAV with an app password, or a browser sign-in), manual sync
 * with the service's cooldown, and disconnecting. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const S = window.SettingsPage;
  const { el, t } = S;

  const SYNC_COOLDOWN_SECONDS = 120;
  const OAUTH_POLL_MS = 3000;
  const OAUTH_MAX_MS = 5 * 60 * 1000;
  const ACCOUNT_MAX = 32;
  const ICONS = {
    wecom: ['企', '--cal-platform-wecom'], google: ['G', '--cal-platform-google'], feishu: ['飞', '--cal-platform-feishu'],
    dingtalk: ['钉', '--cal-platform-dingtalk'], outlook: ['O', '--cal-platform-outlook'],
    icloud: ['i', '--cal-platform-icloud'], caldav_custom: ['D', '--cal-platform-default'],
  };
  const NAME_KEYS = {
    wecom: 'settings.calendar.platform.wecom', google: 'settings.calendar.platform.google',
    feishu: 'settings.calendar.platform.feishu', dingtalk: 'settings.calendar.platform.dingtalk',
    outlook: 'settings.calendar.platform.outlook', icloud: 'settings.calendar.platform.icloud',
    caldav_custom: 'settings.calendar.platform.caldav_custom',
  };
  const MAIL_EXAMPLES = { wecom: 'name@yourcompany.wecom.work', icloud: 'name@icloud.com' };

  const has = (key) => !!(window.I18n && typeof window.I18n.has === 'function' && window.I18n.has(key));
  const iconOf = (code) => ICONS[code] || ['?', '--cal-platform-default'];
  const nameOf = (p) => (NAME_KEYS[p.code] && has(NAME_KEYS[p.code]) ? t(NAME_KEYS[p.code]) : p.name || p.code);
  const cut = (s) => {
    const chars = Array.from(String(s || ''));
    return chars.length > ACCOUNT_MAX ? chars.slice(0, ACCOUNT_MAX - 1).join('') + '…' : chars.join('');
  };

  // Plain requests: calendar calls take no part in the API's token renewal.
  const call = async (method, path, body) => {
    const api = window.API;
    const opts = { method, headers: api.getHeaders() };
    if (body !== undefined) opts.body = JSON.stringify(body);
    const res = await fetch(api.baseURL + path, opts);
    let data = null;
    try { data = await res.json(); } catch (_) { data = null; }
    return { res, data };
  };
  const listOf = (r) => (r.res.ok && Array.isArray(r.data) ? r.data : r.res.ok && r.data && Array.isArray(r.data.items) ? r.data.items : []);

  // Seconds left of the cooldown after `lastSyncAt`; a started second counts.
  const cooldownLeft = (lastSyncAt, now = Date.now()) => {
    const at = Date.parse(lastSyncAt || '');
    if (!Number.isFinite(at)) return 0;
    return Math.max(0, Math.ceil((at + SYNC_COOLDOWN_SECONDS * 1000 - now) / 1000));
  };

  const ago = (iso, now = Date.now()) => {
    const mins = Math.floor((now - Date.parse(iso)) / 60000);
    if (mins < 1) return t('settings.calendar.ago_just_now');
    if (mins < 60) return t('settings.calendar.ago_minutes', { n: mins });
    if (mins < 24 * 60) return t('settings.calendar.ago_hours', { n: Math.floor(mins / 60) });
    return t('settings.calendar.ago_days', { n: Math.floor(mins / 1440) });
  };

  const statusOf = (p, b) => {
    if (p.coming_soon) return ['grey', t('settings.calendar.status_coming_soon')];
    if (!b) return ['grey', t('settings.calendar.status_not_connected')];
    if (b.status === 'token_expired') return ['danger', t('settings.calendar.status_expired')];
    if (b.last_sync_status === 'error') return ['danger', t('settings.calendar.status_last_failed')];
    if (b.last_sync_at && Number.isFinite(Date.parse(b.last_sync_at))) {
      return ['success', t('settings.calendar.status_synced_ago', { ago: ago(b.last_sync_at) })];
    }
    return ['accent', t('settings.calendar.status_waiting_first')];
  };

  // The button counts the seconds down; a new cooldown replaces the running one.
  const cooldown = (btn, seconds) => {
    clearInterval(btn.cooldownTimer);
    let left = Math.max(0, Math.floor(seconds));
    const draw = () => {
      if (left <= 0) {
        clearInterval(btn.cooldownTimer);
        btn.disabled = false;
        btn.classList.remove('cooling');
        btn.textContent = '↻';
        return;
      }
      btn.disabled = true;
      btn.classList.add('cooling');
      btn.textContent = left + 's';
    };
    draw();
    if (left > 0) {
      btn.cooldownTimer = setInterval(() => {
        left -= 1;
        draw();
      }, 1000);
    }
  };

  const iconEl = (code) => {
    const [text, color] = iconOf(code);
    const i = el('span', 'cal-icon', text);
    i.style.background = `var(${color})`;
    return i;
  };

  const openUrl = (url) => kit.invoke('open_external_url', { url }).catch((e) => console.error('[Settings] 打开浏览器失败:', e));

  const connectError = (detail) => S.toast(`${t('settings.calendar.error_connect')}: ${detail}`, 'error');

  const caldavDialog = (p, reload) => {
    const mask = el('div', 'cal-modal-mask');
    const box = el('div', 'cal-modal');
    const head = el('div', 'cal-modal-title');
    head.append(iconEl(p.code), el('span', '', t('settings.calendar.connect_title', { name: nameOf(p) })));
    box.appendChild(head);
    const intro = `settings.calendar.caldav_intro_${p.code}`;
    box.appendChild(el('div', 'cal-modal-intro', has(intro) ? t(intro) : t('settings.calendar.caldav_intro_default')));
    const steps = `settings.calendar.caldav_steps_${p.code}`;
    if (has(steps)) box.appendChild(el('div', 'cal-modal-steps', t(steps)));
    const accountKey = `settings.calendar.caldav_account_label_${p.code}`;
    const email = el('input', 'cal-input cal-email');
    Object.assign(email, { type: 'email', placeholder: MAIL_EXAMPLES[p.code] || 'name@example.com' });
    const password = el('input', 'cal-input cal-password');
    Object.assign(password, { type: 'password', autocomplete: 'new-password', placeholder: t('settings.calendar.caldav_password_placeholder') });
    box.append(el('label', 'cal-label', has(accountKey) ? t(accountKey) : t('settings.calendar.caldav_email')), email,
      el('label', 'cal-label', t('settings.calendar.caldav_password')), password);
    const actions = el('div', 'cal-modal-actions');
    const cancel = S.actionBtn(t('common.cancel'), { ghost: true });
    const ok = S.actionBtn(t('settings.calendar.connect'));
    ok.classList.add('cal-connect-ok');
    actions.append(cancel, ok);
    box.appendChild(actions);
    mask.appendChild(box);
    document.body.appendChild(mask);
    const close = () => mask.remove();
    cancel.addEventListener('click', close);
    setTimeout(() => email.focus(), 30);
    ok.addEventListener('click', async () => {
      const account = email.value.trim();
      if (!account) { S.toast(t('settings.calendar.error_email_empty'), 'warn'); return; }
      if (!password.value) { S.toast(t('settings.calendar.error_password_empty'), 'warn'); return; }
      ok.disabled = true;
      ok.textContent = t('settings.calendar.connecting');
      try {
        const r = await call('POST', '/api/calendar/bindings/caldav', { platform_code: p.code, email: account, password: password.value });
        if (!r.res.ok) {
          connectError((r.data && r.data.detail) || r.res.status);
          ok.disabled = false;
          ok.textContent = t('settings.calendar.connect');
          return;
        }
        close();
        S.toast(t('settings.calendar.connected_ok'), 'success');
        reload();
      } catch (e) {
        connectError(window.PageKit.errorText(e) || e);
        ok.disabled = false;
        ok.textContent = t('settings.calendar.connect');
      }
    });
    return { mask, close };
  };

  const oauthFlow = async (p, reload) => {
    let url = '';
    try {
      const r = await call('POST', '/api/calendar/bindings/oauth-url', { platform_code: p.code });
      if (!r.res.ok) { connectError((r.data && r.data.detail) || r.res.status); return null; }
      url = (r.data && r.data.authorize_url) || '';
    } catch (e) {
      connectError(window.PageKit.errorText(e) || e);
      return null;
    }
    if (!url) return null;
    // Only through the native opener, which takes http and https only.
    openUrl(url);
    const mask = el('div', 'cal-modal-mask');
    const box = el('div', 'cal-modal cal-oauth');
    const reopen = S.actionBtn(t('settings.calendar.oauth_reopen'), { ghost: true });
    const cancel = S.actionBtn(t('common.cancel'), { ghost: true });
    const actions = el('div', 'cal-modal-actions');
    actions.append(reopen, cancel);
    box.append(el('div', 'cal-modal-title', t('settings.calendar.oauth_waiting_title')),
      el('div', 'cal-modal-intro', t('settings.calendar.oauth_waiting_hint')), el('div', 'cal-spinner'), actions);
    mask.appendChild(box);
    document.body.appendChild(mask);
    const started = Date.now();
    let timer = null;
    let done = false;
    const finish = () => {
      done = true;
      clearTimeout(timer);
      mask.remove();
    };
    const poll = async () => {
      if (done) return;
      if (Date.now() - started > OAUTH_MAX_MS) {
        finish();
        S.toast(t('settings.calendar.oauth_timeout'), 'warn');
        reload();
        return;
      }
      try {
        const r = await call('GET', '/api/calendar/bindings');
        if (!done && listOf(r).some((b) => b.platform_code === p.code && b.status === 'ok')) {
          finish();
          S.toast(t('settings.calendar.connected_ok'), 'success');
          reload();
          return;
        }
      } catch (_) { /* a failed poll is tried again */ }
      if (!done) timer = setTimeout(poll, OAUTH_POLL_MS);
    };
    reopen.addEventListener('click', () => openUrl(url));
    cancel.addEventListener('click', finish);
    timer = setTimeout(poll, OAUTH_POLL_MS);
    return { mask, cancel: finish };
  };

  const connect = (p, reload) => {
    if (p.auth_type === 'caldav_password') return caldavDialog(p, reload);
    if (p.auth_type === 'oauth2' || p.auth_type === 'oauth2_qrcode') return oauthFlow(p, reload);
    S.toast(t('settings.calendar.error_unsupported_auth'), 'error');
    return null;
  };

  const sync = async (b, btn, reload) => {
    const left = cooldownLeft(b.last_sync_at);
    if (left > 0) {
      S.toast(t('settings.calendar.cooldown_hint', { seconds: left }), 'warn');
      cooldown(btn, left);
      return;
    }
    btn.disabled = true;
    btn.textContent = '...';
    let r;
    try {
      r = await call('POST', `/api/calendar/bindings/${encodeURIComponent(b.id)}/sync`);
    } catch (e) {
      S.toast(`${t('settings.calendar.error_sync')}: ${window.PageKit.errorText(e) || e}`, 'error');
      btn.disabled = false;
      btn.textContent = '↻';
      return;
    }
    if (r.res.status === 429) {
      const header = Number(r.res.headers && r.res.headers.get ? r.res.headers.get('Retry-After') : NaN);
      const seconds = Number.isFinite(header) && header > 0 ? header : SYNC_COOLDOWN_SECONDS;
      S.toast((r.data && r.data.detail) || t('settings.calendar.cooldown_hint', { seconds }), 'warn');
      cooldown(btn, seconds);
      return;
    }
    const d = r.data || {};
    if (d.ok === true) S.toast(t('settings.calendar.sync_success', { created: d.created || 0, updated: d.updated || 0 }), 'success');
    else S.toast(`${t('settings.calendar.error_sync')}: ${d.error || t('settings.calendar.error_unknown')}`, 'error');
    reload();
  };

  const disconnect = async (p, b, reload) => {
    const yes = await window.ZDialog.confirm({
      title: t('settings.calendar.disconnect_title'), danger: true,
      message: t('settings.calendar.confirm_disconnect', { name: nameOf(p), account: b.account_identifier || '' }),
      confirmText: t('settings.calendar.disconnect_ok'), cancelText: t('common.cancel'),
    });
    if (!yes) return;
    try {
      const r = await call('DELETE', `/api/calendar/bindings/${encodeURIComponent(b.id)}`);
      if (!r.res.ok) { S.toast(`${t('settings.calendar.error_disconnect')}: ${r.res.status}`, 'error'); return; }
      S.toast(t('settings.calendar.disconnected_ok'), 'success');
      reload();
    } catch (e) {
      S.toast(`${t('settings.calendar.error_disconnect')}: ${window.PageKit.errorText(e) || e}`, 'error');
    }
  };

  const platformCard = (p, b, reload) => {
    const card = el('div', 'cal-card');
    card.setAttribute('data-platform', p.code);
    const info = el('div', 'cal-info');
    const name = el('div', 'cal-name', nameOf(p) + (b ? ' · ' + cut(b.account_identifier) : ''));
    const [tone, text] = statusOf(p, b);
    const status = el('div', 'cal-status');
    status.append(el('span', 'cal-dot ' + tone), el('span', 'cal-status-text', text));
    info.append(name, status);
    const actions = el('div', 'cal-actions');
    if (p.coming_soon) {
      actions.appendChild(el('span', 'cal-soon', t('settings.calendar.coming_soon_tag')));
    } else if (!b) {
      const btn = S.actionBtn(t('settings.calendar.connect'));
      btn.classList.add('cal-connect');
      btn.addEventListener('click', () => connect(p, reload));
      actions.appendChild(btn);
    } else {
      if (b.status === 'token_expired') {
        const again = S.actionBtn(t('settings.calendar.reconnect'), { ghost: true, danger: true });
        again.classList.add('cal-reconnect');
        again.addEventListener('click', () => connect(p, reload));
        actions.appendChild(again);
      }
      const syncBtn = S.actionBtn('↻', { ghost: true });
      syncBtn.classList.add('cal-sync');
      syncBtn.title = t('settings.calendar.sync_now');
      syncBtn.addEventListener('click', () => sync(b, syncBtn, reload));
      const off = S.actionBtn('✕', { ghost: true, danger: true });
      off.classList.add('cal-disconnect');
      off.title = t('settings.calendar.disconnect');
      off.addEventListener('click', () => disconnect(p, b, reload));
      actions.append(syncBtn, off);
      const left = cooldownLeft(b.last_sync_at);
      if (left > 0) cooldown(syncBtn, left);
    }
    card.append(iconEl(p.code), info, actions);
    return card;
  };

  const loadList = async (list) => {
    const reload = () => loadList(list);
    if (!window.API) {
      list.textContent = t('settings.calendar.api_not_ready');
      return;
    }
    list.textContent = t('settings.calendar.loading');
    let platforms;
    let bindings;
    try {
      const [pr, br] = await Promise.all([call('GET', '/api/calendar/platforms'), call('GET', '/api/calendar/bindings')]);
      platforms = listOf(pr);
      bindings = listOf(br);
    } catch (e) {
      list.textContent = `${t('settings.calendar.error_load')}: ${window.PageKit.errorText(e) || e}`;
      return;
    }
    list.textContent = '';
    if (!platforms.length) {
      list.textContent = t('settings.calendar.no_platforms');
      return;
    }
    for (const p of platforms) list.appendChild(platformCard(p, bindings.find((b) => b.platform_code === p.code) || null, reload));
  };

  window.SettingsSections.calendar = (panel) => {
    panel.appendChild(S.title(t('settings.tab.calendar')));
    panel.appendChild(el('div', 'info-box', 'ⓘ ' + t('settings.calendar.intro_v2')));
    const list = el('div', 'cal-list');
    panel.appendChild(list);
    return loadList(list);
  };

  window.SettingsCalendar = { cooldownLeft, cut, connect };
})();
