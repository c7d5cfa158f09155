/* Settings sections "security" (login password, signed-in devices) and
 * "quota" (the user's resource use). */
(() => {
  'use strict';
  const kit = window.PageKit;
  const S = window.SettingsPage;
  const { el, t } = S;

  const MIN = 60000;
  const HOUR = 60 * MIN;
  const DAY = 24 * HOUR;
  const PASSWORD_MAX = 16;
  const api = () => window.API;
  const { ymd } = window.CalendarUtil;

  // ---- password ------------------------------------------------------------

  const passwordAge = (iso, now = Date.now()) => {
    const at = Date.parse(iso || '');
    if (!Number.isFinite(at) || at > now) return '';
    const d = now - at;
    if (d < MIN) return t('common.time.just_now');
    if (d < HOUR) return t('common.time.min_ago_fmt', { n: Math.floor(d / MIN) });
    if (d < DAY) return t('common.time.hour_ago_fmt', { n: Math.floor(d / HOUR) });
    if (d < 30 * DAY) return t('common.time.day_ago_fmt', { n: Math.floor(d / DAY) });
    return ymd(new Date(at));
  };

  // The message of the password form for what is typed, and whether it may be saved.
  const checkPassword = (pw, again) => {
    let msg = '';
    if (pw && (pw.length < 8 || pw.length > PASSWORD_MAX)) msg = 'security.password.err.length';
    else if (pw && !(/[A-Za-z]/.test(pw) && /[0-9]/.test(pw))) msg = 'security.password.err.weak';
    else if (again && again !== pw) msg = 'security.password.err.mismatch';
    const ok = pw.length >= 8 && pw.length <= PASSWORD_MAX && /[A-Za-z]/.test(pw) && /[0-9]/.test(pw) && !!again && again === pw;
    return { msg, ok };
  };

  const openPassword = () => {
    const esc = kit.escHtml;
    const field = (key, name) => `<label class="form-label">${esc(t(key))}</label>
      <input class="form-input" type="password" data-field="${name}" maxlength="${PASSWORD_MAX}" autocomplete="new-password">`;
    window.ZDialog.form({
      title: t('security.password.dialog_title'), subtitle: t('security.password.dialog_sub'),
      content: field('security.password.new', 'pw') + field('security.password.again', 'again') + '<div class="form-msg" data-msg></div>',
      confirmText: t('security.password.save'), cancelText: t('common.cancel'),
      onSubmit: async () => {
        try {
          await api().changePassword(pw.value);
        } catch (e) {
          msg.textContent = window.PageKit.errorText(e) || t('error.request_failed');
          return false;
        }
        S.toast(t('security.password.updated'), 'success');
        return true;
      },
    });
    const card = document.querySelector('.zdlg-form');
    const pw = card.querySelector('[data-field="pw"]');
    const again = card.querySelector('[data-field="again"]');
    const msg = card.querySelector('[data-msg]');
    const ok = card.querySelector('[data-ok]');
    const validate = () => {
      const r = checkPassword(pw.value, again.value);
      msg.textContent = r.msg ? t(r.msg) : '';
      ok.disabled = !r.ok;
    };
    pw.addEventListener('input', validate);
    again.addEventListener('input', validate);
    validate();
  };

  // ---- devices -------------------------------------------------------------

  const deviceAge = (iso, now = Date.now()) => {
    const at = Date.parse(iso || '');
    if (!Number.isFinite(at)) return '-';
    const d = Math.max(0, now - at);
    if (d < MIN) return t('devices.time.just_now');
    if (d < HOUR) return t('devices.time.min_ago', { n: Math.floor(d / MIN) });
    if (d < DAY) return t('devices.time.hour_ago', { n: Math.floor(d / HOUR) });
    return ymd(new Date(at));
  };
  const iconOf = (platform) => (platform === 'windows' || platform === 'mac' ? '💻' : platform === 'web' ? '🌐' : '📱');

  const countText = (total, max) => {
    if (typeof max !== 'number' || !Number.isFinite(max)) return { text: '', over: false };
    if (max === -1) return { text: ' ' + t('devices.quota.unlimited_inline', { total }), over: false };
    return { text: ' ' + t('devices.quota.of_max_inline', { total, max }), over: total > max };
  };

  const removeDevice = async (d, reload) => {
    const name = d.device_name || t('devices.unnamed');
    const yes = await window.ZDialog.confirm({ title: t('devices.confirm.title'), message: t('devices.confirm.remove_fmt', { name }),
      danger: true, confirmText: t('devices.action.remove'), cancelText: t('common.cancel') });
    if (!yes) return;
    try {
      await api().request('DELETE', '/api/me/devices/' + encodeURIComponent(d.id));
      S.toast(t('devices.toast.removed'), 'success');
      reload();
    } catch (e) {
      S.toast(t('devices.toast.op_failed'), 'error');
    }
  };

  const deviceCard = (d, reload) => {
    const card = el('div', 'device-card');
    card.setAttribute('data-device', String(d.id));
    const info = el('div', 'device-info');
    const name = el('div', 'device-name');
    // Names come from other devices: text only, never markup.
    name.appendChild(el('span', 'device-title', d.device_name || t('devices.unnamed')));
    if (d.is_current) name.appendChild(el('span', 'device-badge', t('devices.badge.current')));
    const meta = el('div', 'device-meta', `${d.platform || 'unknown'} · ${t('devices.meta.last_seen', { time: deviceAge(d.last_seen_at) })} · ${
      t('devices.meta.first_seen', { time: deviceAge(d.first_seen_at) })}`);
    info.append(name, meta);
    card.append(el('span', 'device-icon', iconOf(d.platform)), info);
    if (!d.is_current) {
      const off = S.actionBtn(t('devices.action.remove'), { ghost: true, danger: true });
      off.classList.add('device-remove');
      off.addEventListener('click', () => removeDevice(d, reload));
      card.appendChild(off);
    }
    return card;
  };

  const loadDevices = async (list, count) => {
    const reload = () => loadDevices(list, count);
    if (!api()) return;
    await api().deviceHeartbeat(true);
    let res;
    try {
      res = await api().request('GET', '/api/me/devices');
    } catch (e) {
      list.textContent = t('devices.load_failed');
      return;
    }
    const items = Array.isArray(res && res.items) ? res.items : [];
    const total = typeof (res && res.total) === 'number' ? res.total : items.length;
    const c = countText(total, res && res.device_max);
    count.textContent = c.text;
    count.classList.toggle('over', c.over);
    list.textContent = '';
    if (!items.length) {
      list.appendChild(el('div', 'device-empty', t('devices.list.empty')));
      return;
    }
    for (const d of items) list.appendChild(deviceCard(d, reload));
  };

  const passwordLine = async (sub) => {
    const profiles = window.SettingsProfile;
    let p = profiles && profiles.state.profile;
    if (!p && api()) {
      try { p = await api().request('GET', '/api/auth/me'); } catch (_) { p = null; }
    }
    const age = p ? passwordAge(p.password_changed_at || p.created_at) : '';
    sub.textContent = age ? t('security.password.changed_at_fmt', { time: age }) : '';
  };

  let languageHooked = false;
  window.SettingsSections.security = (panel) => {
    panel.classList.add('settings-security-panel');
    panel.appendChild(S.title(t('settings.tab.security')));
    panel.appendChild(el('div', 'panel-intro', t('security.intro')));
    panel.appendChild(S.heading(t('security.section.login')));
    const sub = el('span', 'password-sub', t('common.loading'));
    const row = S.row({ title: t('security.password.title'), control: [sub, el('span', 'password-link', t('security.password.change')),
      el('span', 'chevron', '›')], cls: 'clickable password-row' });
    row.addEventListener('click', openPassword);
    panel.appendChild(row);
    const head = el('h3', 'devices-head', t('security.section.devices'));
    const count = el('span', 'devices-count', '');
    head.appendChild(count);
    const list = el('div', 'device-list');
    panel.append(head, list);
    if (!languageHooked) {
      languageHooked = true;
      window.addEventListener('i18n:changed', () => {
        const l = document.querySelector('.settings-security-panel .device-list');
        if (S.activeSection() === 'security' && l) loadDevices(l, document.querySelector('.settings-security-panel .devices-count'));
      });
    }
    return Promise.all([passwordLine(sub), loadDevices(list, count)]);
  };

  // ---- quota ---------------------------------------------------------------

  const bytes = (n) => {
    const v = Number(n) || 0;
    if (v >= 1024 ** 3) return (v / 1024 ** 3).toFixed(1) + ' GB';
    if (v >= 1024 ** 2) return (v / 1024 ** 2).toFixed(1) + ' MB';
    if (v >= 1024) return (v / 1024).toFixed(1) + ' KB';
    return v + ' B';
  };

  const quotaRow = (labelKey, usedRaw, limitRaw, format) => {
    const used = Number(usedRaw) || 0;
    const limit = typeof limitRaw === 'number' ? limitRaw : null;
    let value = format(used);
    let share = 0;
    let over = false;
    if (limit === -1) value = t('settings.quota.value_unlimited', { used: format(used) });
    else if (limit !== null && limit > 0) {
      value = t('settings.quota.value_of', { used: format(used), limit: format(limit) });
      share = used / limit;
      over = used > limit;
    }
    const r = el('div', 'quota-row');
    const head = el('div', 'quota-head');
    const v = el('span', 'quota-value' + (over ? ' over' : ''), value);
    head.append(el('span', 'quota-label', t(labelKey)), v);
    const bar = el('div', 'quota-bar');
    const fill = el('div', 'quota-fill' + (share >= 0.9 ? ' danger' : ''));
    fill.style.width = Math.min(100, Math.round(share * 100)) + '%';
    bar.appendChild(fill);
    r.append(head, bar);
    return r;
  };

  window.SettingsSections.quota = async (panel) => {
    panel.appendChild(S.title(t('settings.tab.quota')));
    panel.appendChild(el('div', 'info-box', 'ⓘ ' + t('settings.quota.intro')));
    const rows = el('div', 'quota-rows', t('common.loading'));
    panel.appendChild(rows);
    let q = null;
    try {
      if (api()) q = (await api().request('GET', '/api/me/dashboard')).quota || null;
    } catch (_) { q = null; }
    if (!q) {
      rows.textContent = t('settings.quota.load_failed');
      return;
    }
    const part = (x) => x || {};
    const count = (n) => String(n);
    rows.textContent = '';
    rows.append(quotaRow('settings.quota.devices_label', part(q.devices).used, part(q.devices).max, count),
      quotaRow('settings.quota.notes_label', part(q.notes).used_bytes, part(q.notes).total_bytes, bytes),
      quotaRow('settings.quota.ai_label', part(q.ai_today).used, part(q.ai_today).limit, count));
  };

  window.SettingsSecurity = { checkPassword, passwordAge, countText, bytes };
})();
