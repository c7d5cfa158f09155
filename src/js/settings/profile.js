/* Settings section "profile": avatar, nickname, account name, phone number
 * and account deactivation, with the shared SMS code form. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const S = window.SettingsPage;
  const { el, t } = S;

  const PHONE_RE = /^1[3-9]\d{9}$/;
  const USERNAME_RE = /^[A-Za-z_][A-Za-z0-9_\-!@#$%^&*()]{5,29}$/;
  const AVATAR_TYPES = ['image/jpeg', 'image/jpg', 'image/png', 'image/webp'];
  const AVATAR_MAX_FILE = 20 * 1024 * 1024;
  const AVATAR_MAX_SIDE = 512;
  const AVATAR_MAX_BYTES = 512 * 1024;
  const NICKNAME_MAX = 50;
  const CODE_COUNTDOWN_S = 60;
  const LOGOUT_DELAY_MS = 900;
  const DAY_MS = 86400000;
  const HOUR_MS = 3600000;

  const api = () => window.API;
  const viaApi = (name, fallback) => (...args) => (typeof api()[name] === 'function' ? api()[name](...args) : fallback(...args));
  const calls = {
    getMyProfile: viaApi('getMyProfile', () => api().request('GET', '/api/auth/me')),
    sendProfileSmsCode: viaApi('sendProfileSmsCode', (purpose, newPhone) =>
      api().request('POST', '/api/auth/me/send-sms-code', { purpose, new_phone: newPhone })),
    sendDeactivateSmsCode: viaApi('sendDeactivateSmsCode', () => api().request('POST', '/api/auth/me/send-sms-code', { purpose: 'deactivate' })),
    deactivateMyAccount: viaApi('deactivateMyAccount', (code) => api().request('POST', '/api/auth/me/deactivate', { code })),
    cancelMyDeactivation: viaApi('cancelMyDeactivation', () => api().request('POST', '/api/auth/me/deactivate/cancel')),
  };

  const state = { profile: null, subscribed: false };
  const message = (e, fallbackKey) => window.PageKit.errorText(e) || t(fallbackKey);
  const maskPhone = (p) => (p && String(p).length === 11 ? `${String(p).slice(0, 3)}****${String(p).slice(7)}` : String(p || ''));

  const storeUserInfo = (p) => {
    if (!api() || !p) return;
    api().setUserInfo({ user_id: p.user_id, username: p.username, nickname: p.nickname, phone: p.phone,
      avatar_url: p.avatar_url, is_admin: p.is_admin });
  };

  // Whole days and hours until the deactivation is final, or null when none is pending.
  const countdown = (finalizeAt, now = Date.now()) => {
    if (!finalizeAt) return null;
    const left = Date.parse(finalizeAt) - now;
    if (!Number.isFinite(left) || left <= 0) return null;
    return { days: Math.floor(left / DAY_MS), hours: Math.floor((left % DAY_MS) / HOUR_MS) };
  };
  // Whole days of the phone lock, where a started day counts; 0 when not locked.
  const lockDays = (until, now = Date.now()) => {
    const left = Date.parse(until || '') - now;
    return Number.isFinite(left) && left > 0 ? Math.max(1, Math.ceil(left / DAY_MS)) : 0;
  };
  const usernameProblem = (value, current) => {
    const v = String(value || '').trim();
    if (!USERNAME_RE.test(v)) return 'change_username.err.format';
    if (current && v.toLowerCase() === String(current).toLowerCase()) return 'change_username.err.same';
    return '';
  };

  const panelOf = () => document.querySelector('.settings-profile-panel');

  const drawBanner = (panel, p) => {
    const banner = panel.querySelector('.deactivate-banner');
    const row = panel.querySelector('.deactivate-row');
    banner.textContent = '';
    const left = p && p.deactivate_finalize_at ? countdown(p.deactivate_finalize_at) : null;
    banner.hidden = !left;
    row.hidden = !!left;
    if (!left) return;
    const text = left.days > 0 ? t('deactivate.banner.countdown', { days: left.days, hours: left.hours })
      : t('deactivate.banner.countdown_hours', { hours: Math.max(1, left.hours) });
    const cta = S.actionBtn(t('deactivate.banner.cta'), { ghost: true });
    cta.classList.add('deactivate-cta');
    cta.addEventListener('click', cancelDeactivation);
    banner.append(el('span', 'banner-mark', '!'), el('span', 'banner-title', t('deactivate.banner.title')),
      el('span', 'banner-sep', ' · '), el('span', 'banner-countdown', text), cta);
  };

  const draw = () => {
    const panel = panelOf();
    const p = state.profile;
    if (!panel || !p) return;
    const img = panel.querySelector('.profile-avatar img');
    if (p.avatar_url) {
      img.onerror = () => { img.onerror = null; img.src = 'assets/default-avatar.svg'; };
      img.src = /^https?:|^data:/.test(p.avatar_url) ? p.avatar_url : (api() ? api().baseURL : '') + p.avatar_url;
    }
    panel.querySelector('.profile-name').textContent = p.nickname || p.username || '-';
    panel.querySelector('.profile-handle').textContent = p.username ? '@' + p.username : '';
    const nick = panel.querySelector('.nickname-input');
    if (document.activeElement !== nick) nick.value = p.nickname || '';
    panel.querySelector('.nickname-save').hidden = nick.value === (p.nickname || '');
    panel.querySelector('.username-value').textContent = p.username || '-';
    const phone = panel.querySelector('.phone-value');
    phone.textContent = p.phone || t('profile.phone.unbound');
    phone.classList.toggle('placeholder', !p.phone);
    drawBanner(panel, p);
  };

  const reload = async () => {
    if (!api()) return null;
    try {
      state.profile = await calls.getMyProfile();
      draw();
      storeUserInfo(state.profile);
    } catch (e) {
      console.error('[Settings] 加载资料失败:', e);
    }
    return state.profile;
  };

  // ---- avatar --------------------------------------------------------------

  const dataUrlToFile = (url) => {
    const bin = window.atob(String(url).replace(/^data:[^,]*,/, ''));
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new window.File([bytes], 'avatar.jpg', { type: 'image/jpeg' });
  };

  const compressAvatar = async (file) => {
    const scaled = await S.loadScaled(file, AVATAR_MAX_SIDE);
    let url = scaled.encode(0.85);
    if (S.dataUrlBytes(url) > AVATAR_MAX_BYTES) url = scaled.encode(0.7);
    if (S.dataUrlBytes(url) > AVATAR_MAX_BYTES) throw new Error(t('profile.avatar.err.too_large'));
    return url;
  };

  const uploadAvatar = async (file) => {
    if (!AVATAR_TYPES.includes(String(file.type || '').toLowerCase())) {
      S.toast(t('profile.avatar.err.invalid_format'), 'error');
      return;
    }
    if (file.size > AVATAR_MAX_FILE) {
      S.toast(t('profile.avatar.err.too_large'), 'error');
      return;
    }
    S.toast(t('profile.avatar.uploading'), 'info');
    try {
      // Always the canvas's re-encoded JPEG, never the file's own bytes.
      const res = await api().uploadMyAvatar(dataUrlToFile(await compressAvatar(file)));
      if (res && res.avatar_url) {
        state.profile = Object.assign({}, state.profile, { avatar_url: res.avatar_url });
        draw();
        storeUserInfo(state.profile);
      }
      S.toast(t('profile.avatar.uploaded'), 'success');
    } catch (e) {
      S.toast(message(e, 'profile.avatar.err.failed'), 'error');
    }
  };

  // ---- nickname ------------------------------------------------------------

  const saveNickname = async (input, btn) => {
    const value = input.value.trim();
    if (value.length > NICKNAME_MAX) {
      S.toast(t('profile.nickname.err.too_long'), 'error');
      return;
    }
    btn.disabled = true;
    try {
      const res = await api().changeMyNickname(value);
      state.profile = Object.assign({}, state.profile, { nickname: res && res.nickname !== undefined ? res.nickname : value });
      S.toast(t('profile.nickname.saved'), 'success');
    } catch (e) {
      input.value = (state.profile && state.profile.nickname) || '';
      S.toast(message(e, 'error.request_failed'), 'error');
    } finally {
      btn.disabled = false;
      btn.hidden = true;
      input.blur();
      draw();
    }
  };

  // ---- account name --------------------------------------------------------

  const usernameForm = (preset) => {
    const current = state.profile && state.profile.username;
    const content = `<label class="form-label">${kit.escHtml(t('change_username.new_label'))}</label>
      <input class="form-input" data-field="username" maxlength="30" placeholder="${kit.escHtml(t('change_username.new_placeholder'))}"
        value="${kit.escHtml(preset || '')}"><div class="form-msg" data-msg></div>`;
    window.ZDialog.form({
      title: t('change_username.title'), content, confirmText: t('common.save'), cancelText: t('common.cancel'),
      onSubmit: () => {
        const input = document.querySelector('.zdlg-form [data-field="username"]');
        const value = input.value.trim();
        const problem = usernameProblem(value, current);
        if (problem) {
          document.querySelector('.zdlg-form [data-msg]').textContent = t(problem);
          return false;
        }
        // The confirmation replaces the form; a "no" brings the form back with the value.
        setTimeout(() => confirmUsername(value), 0);
        return true;
      },
    });
  };

  const confirmUsername = async (value) => {
    const yes = await window.ZDialog.confirm({ title: t('change_username.warning.title'), message: t('change_username.warning.body'),
      danger: true, confirmText: t('change_username.warning.ok'), cancelText: t('common.cancel') });
    if (!yes) { usernameForm(value); return; }
    try {
      await api().changeMyUsername(value);
      S.toast(t('common.saved'), 'success');
      reload();
    } catch (e) {
      S.toast(message(e, 'error.request_failed'), 'error');
      usernameForm(value);
    }
  };

  const openUsername = () => {
    if (state.profile && state.profile.username_already_changed === true) {
      S.toast(t('profile.username.changed_hint'), 'info');
      return;
    }
    usernameForm('');
  };

  // ---- the SMS code form -----------------------------------------------------

  let countdownTimer = null;
  const stopCountdown = () => { clearInterval(countdownTimer); countdownTimer = null; };

  const codeForm = ({ title, subtitle, newField, purpose, danger, submitText, warning, action }) => {
    stopCountdown();
    const esc = kit.escHtml;
    const content = (warning || '') +
      (newField ? `<label class="form-label">${esc(newField.label)}</label><input class="form-input" data-field="value" maxlength="30"
        inputmode="numeric" placeholder="${esc(newField.placeholder)}">` : '') +
      `<label class="form-label">${esc(t('common.sms_code'))}</label><div class="code-line"><input class="form-input" data-field="code"
        maxlength="6" inputmode="numeric" placeholder="${esc(t('common.six_digit_placeholder'))}"><button type="button"
        class="action-btn ghost code-send">${esc(t('common.send_code'))}</button></div><div class="form-msg" data-msg></div>`;
    const dialog = window.ZDialog.form({
      title, subtitle, content, confirmText: submitText || t('common.submit'), cancelText: t('common.cancel'), onCancel: stopCountdown,
      onSubmit: async () => {
        const code = card.querySelector('[data-field="code"]').value.trim();
        if (!code) { msg.textContent = t('common.err.empty_code'); return false; }
        try {
          await action(code, valueInput ? valueInput.value.trim() : '');
        } catch (e) {
          msg.className = 'form-msg';
          msg.textContent = message(e, 'error.request_failed');
          return false;
        }
        S.toast(t('common.saved'), 'success');
        stopCountdown();
        reload();
        return true;
      },
    });
    const card = document.querySelector('.zdlg-form');
    if (danger) card.classList.add('danger');
    const msg = card.querySelector('[data-msg]');
    const valueInput = card.querySelector('[data-field="value"]');
    const codeInput = card.querySelector('[data-field="code"]');
    const ok = card.querySelector('[data-ok]');
    const send = card.querySelector('.code-send');
    const refresh = () => {
      ok.disabled = codeInput.value.trim().length < 4 || (valueInput && !valueInput.value.trim());
    };
    for (const i of [valueInput, codeInput]) if (i) i.addEventListener('input', refresh);
    refresh();
    send.addEventListener('click', async () => {
      const value = valueInput ? valueInput.value.trim() : '';
      if (valueInput && !PHONE_RE.test(value)) {
        msg.className = 'form-msg';
        msg.textContent = t('change_phone.err.invalid');
        return;
      }
      send.disabled = true;
      msg.className = 'form-msg';
      msg.textContent = t('common.sending');
      try {
        if (purpose === 'deactivate') await calls.sendDeactivateSmsCode();
        else await calls.sendProfileSmsCode(purpose, value);
      } catch (e) {
        send.disabled = false;
        msg.textContent = message(e, 'error.request_failed');
        return;
      }
      msg.className = 'form-msg ok';
      msg.textContent = t('common.send_ok');
      let left = CODE_COUNTDOWN_S;
      const tick = () => {
        if (left <= 0) {
          stopCountdown();
          send.disabled = false;
          send.textContent = t('common.send_code');
          return;
        }
        send.textContent = t('common.resend_in', { sec: left });
        left -= 1;
      };
      stopCountdown();
      tick();
      countdownTimer = setInterval(tick, 1000);
    });
    return dialog;
  };

  const openPhone = () => {
    const p = state.profile || {};
    const days = lockDays(p.phone_change_locked_until);
    if (days) {
      S.toast(t('profile.phone.locked_hint', { days }), 'error');
      return;
    }
    codeForm({
      title: t('change_phone.title'), subtitle: t('change_phone.subtitle'), purpose: 'change_phone',
      newField: { label: t('change_phone.new_label'), placeholder: t('change_phone.new_placeholder') },
      action: async (code, phone) => {
        if (!PHONE_RE.test(phone)) throw new Error(t('change_phone.err.invalid'));
        if (phone === p.phone) throw new Error(t('change_phone.err.same'));
        await api().changeMyPhone(phone, code);
      },
    });
  };

  // ---- deactivation ----------------------------------------------------------

  const openDeactivate = async () => {
    const p = state.profile || {};
    if (!p.phone) { S.toast(t('deactivate.sheet.err.no_phone'), 'error'); return; }
    if (p.deactivated_at) return;
    // Asked first: the confirmation would close an open form.
    const yes = await window.ZDialog.confirm({ title: t('deactivate.final.title'), message: t('deactivate.final.body'), danger: true,
      confirmText: t('deactivate.final.ok'), cancelText: t('deactivate.final.keep') });
    if (!yes) return;
    const esc = kit.escHtml;
    const items = ['deactivate.sheet.item_todos', 'deactivate.sheet.item_teams', 'deactivate.sheet.item_notes', 'deactivate.sheet.item_misc'];
    const warning = `<div class="danger-block"><div class="danger-title">${esc(t('deactivate.sheet.danger_title'))}</div><ul>` +
      items.map((k) => `<li>${esc(t(k))}</li>`).join('') + `</ul><div class="danger-note">${esc(t('deactivate.sheet.grace_hint'))}</div></div>`;
    codeForm({
      title: t('deactivate.sheet.title'), subtitle: t('deactivate.sheet.code_target', { phone: maskPhone(p.phone) }), purpose: 'deactivate',
      danger: true, submitText: t('deactivate.sheet.submit'), warning,
      action: async (code) => {
        await calls.deactivateMyAccount(code);
        setTimeout(async () => {
          try { await api()._forceLogout(); } catch (e) { console.error('[Settings] 注销后登出失败:', e); }
          S.closeWindow();
        }, LOGOUT_DELAY_MS);
      },
    });
  };

  const cancelDeactivation = async () => {
    const yes = await window.ZDialog.confirm({ title: t('deactivate.cancel.title'), message: t('deactivate.cancel.body'),
      confirmText: t('deactivate.cancel.ok'), cancelText: t('deactivate.cancel.keep') });
    if (!yes) return;
    try {
      const res = await calls.cancelMyDeactivation();
      if (res && typeof res === 'object') state.profile = Object.assign({}, state.profile, res);
      draw();
      S.toast(t('deactivate.cancel.success'), 'success');
    } catch (e) {
      S.toast(message(e, 'deactivate.cancel.err.failed'), 'error');
    }
  };

  // ---- the section -----------------------------------------------------------

  const clickable = (node, fn) => {
    node.addEventListener('click', fn);
    node.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); fn(); } });
  };

  const subscribeOnce = () => {
    if (state.subscribed) return;
    state.subscribed = true;
    kit.listen('user_profile_updated', () => reload());
    kit.listen('user_deactivation_changed', () => reload());
  };

  window.SettingsSections.profile = (panel) => {
    panel.classList.add('settings-profile-panel');
    panel.appendChild(S.title(t('settings.tab.profile')));
    const banner = el('div', 'deactivate-banner');
    banner.hidden = true;
    const hero = el('div', 'profile-hero');
    const avatar = el('div', 'profile-avatar');
    avatar.tabIndex = 0;
    avatar.title = t('profile.avatar.change');
    const img = el('img');
    img.src = 'assets/default-avatar.svg';
    img.alt = '';
    const picker = el('input');
    Object.assign(picker, { type: 'file', accept: 'image/jpeg,image/png,image/webp', hidden: true });
    picker.addEventListener('change', () => {
      const f = picker.files && picker.files[0];
      picker.value = '';
      if (f) uploadAvatar(f);
    });
    avatar.append(img, el('span', 'profile-camera', '📷'));
    clickable(avatar, () => picker.click());
    const names = el('div', 'profile-names');
    names.append(el('div', 'profile-name', '-'), el('div', 'profile-handle', ''));
    hero.append(avatar, names, picker);

    const nick = el('input', 'nickname-input');
    Object.assign(nick, { type: 'text', maxLength: NICKNAME_MAX, placeholder: t('profile.nickname.placeholder') });
    const save = S.actionBtn(t('common.save'));
    save.classList.add('nickname-save');
    save.hidden = true;
    nick.addEventListener('input', () => { save.hidden = nick.value === ((state.profile && state.profile.nickname) || ''); });
    nick.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); saveNickname(nick, save); }
      if (e.key === 'Escape') {
        e.preventDefault();
        nick.value = (state.profile && state.profile.nickname) || '';
        save.hidden = true;
        nick.blur();
      }
    });
    save.addEventListener('mousedown', (e) => e.preventDefault());
    save.addEventListener('click', () => saveNickname(nick, save));

    const chevronRow = (titleKey, valueCls, fn) => {
      const r = S.row({ title: t(titleKey), control: [el('span', valueCls, ''), el('span', 'chevron', '›')], cls: 'clickable' });
      r.tabIndex = 0;
      clickable(r, fn);
      return r;
    };
    const danger = el('div', 'danger-card');
    const deact = chevronRow('deactivate.entry', 'deactivate-value', openDeactivate);
    deact.classList.add('deactivate-row');
    danger.appendChild(deact);
    panel.append(banner, hero, S.heading(t('profile.section.basic')),
      S.row({ title: t('profile.nickname.label'), control: [nick, save], cls: 'nickname-row' }),
      S.heading(t('profile.section.security')),
      chevronRow('profile.username.label', 'username-value', openUsername),
      chevronRow('profile.phone.label', 'phone-value', openPhone), danger);
    subscribeOnce();
    draw();
    return reload();
  };

  window.SettingsProfile = { countdown, lockDays, usernameProblem, maskPhone, PHONE_RE, uploadAvatar, state };
})();
