/* Settings section "shortcuts": the six global shortcuts, recorded on a
 * button, stored at the service first and then registered natively. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const S = window.SettingsPage;
  const { el, t } = S;

  const SHORTCUT_ACTIONS = [
    ['toggle-day', 'settings.shortcuts.action.toggle_day', 'Ctrl+Shift+D'],
    ['toggle-month', 'settings.shortcuts.action.toggle_month', 'Ctrl+Shift+M'],
    ['ai-chat', 'settings.shortcuts.action.ai_chat', 'Ctrl+Shift+A'],
    ['privacy-mask', 'settings.shortcuts.action.privacy_mask', 'Ctrl+Shift+L'],
    ['bookmark', 'settings.shortcuts.action.bookmark', 'Ctrl+Shift+B'],
    ['screenshot', 'settings.shortcuts.action.screenshot', 'Ctrl+Shift+S'],
  ];
  const BARE_MODIFIERS = ['Control', 'Shift', 'Alt', 'Meta'];

  const api = () => window.API || null;
  const isApple = () => /Mac|iPhone|iPad|iPod/.test(String((window.navigator && window.navigator.platform) || ''));

  const loadBindings = async () => {
    const a = api();
    if (a) {
      try {
        const res = await fetch(a.baseURL + '/api/me/shortcuts', { headers: a.getHeaders() });
        const body = res.ok ? await res.json() : null;
        if (body && body.bindings && typeof body.bindings === 'object' && Object.keys(body.bindings).length) return body.bindings;
      } catch (e) {
        console.warn('[Settings] 读取快捷键失败:', e);
      }
    }
    try {
      const native = await kit.invoke('get_shortcuts');
      return native && typeof native === 'object' ? native : {};
    } catch (e) {
      console.warn('[Settings] get_shortcuts 失败:', e);
      return {};
    }
  };

  // The accelerator of a key press, or { error } naming the text key to show.
  const accelerator = (e) => {
    const parts = [];
    if (e.ctrlKey) parts.push('Ctrl');
    if (e.shiftKey) parts.push('Shift');
    if (e.altKey) parts.push('Alt');
    if (e.metaKey) parts.push(isApple() ? 'Cmd' : 'Win');
    const code = String(e.code || '');
    let main = null;
    let m;
    if ((m = /^Key([A-Z])$/.exec(code))) main = m[1];
    else if ((m = /^Digit([0-9])$/.exec(code))) main = m[1];
    else if (/^F([1-9]|1[0-2])$/.test(code)) main = code;
    if (!main) return { error: 'settings.shortcuts.error_unknown_key' };
    if (!parts.length) return { error: 'settings.shortcuts.error_need_modifier' };
    return { key: parts.concat(main).join('+') };
  };

  const putBinding = async (action, key) => {
    const a = api();
    const res = await fetch(`${a.baseURL}/api/me/shortcuts/${encodeURIComponent(action)}`, {
      method: 'PUT', headers: a.getHeaders(), body: JSON.stringify({ key_combo: key }),
    });
    if (!res.ok) {
      let detail = '';
      try { detail = (await res.json()).detail || ''; } catch (_) { /* no body */ }
      throw new Error(detail ? String(detail) : 'HTTP ' + res.status);
    }
  };

  // Service first, then the native registration. When the registration
  // refuses, the service gets the old accelerator back so all three agree.
  const commit = async (action, name, oldKey, key, status) => {
    if (api()) {
      try {
        await putBinding(action, key);
      } catch (e) {
        status.textContent = 'Error: ' + (window.PageKit.errorText(e) || String(e));
        return false;
      }
    }
    try {
      await kit.invoke('update_shortcut', { action, key });
    } catch (e) {
      status.textContent = typeof e === 'string' ? e : window.PageKit.errorText(e) || String(e);
      if (api()) {
        putBinding(action, oldKey).catch((err) => console.error('[Settings] 快捷键回滚失败:', err));
      }
      return false;
    }
    status.textContent = t('settings.shortcuts.saved', { name, key });
    return true;
  };

  const shortcutRow = (action, nameKey, key, status) => {
    const name = t(nameKey);
    const value = el('span', 'shortcut-key', key);
    const btn = S.actionBtn(t('settings.shortcuts.change'), { ghost: true });
    btn.classList.add('shortcut-change');
    let capturing = false;
    let candidate = '';
    let swallowClick = false;

    const endCapture = () => {
      if (!capturing) return;
      capturing = false;
      btn.classList.remove('capturing');
      btn.textContent = t('settings.shortcuts.change');
      const key = candidate;
      candidate = '';
      if (!key) {
        status.textContent = '';
        return;
      }
      status.textContent = t('settings.shortcuts.submitting', { key });
      const old = value.textContent;
      commit(action, name, old, key, status).then((done) => { if (done) value.textContent = key; });
    };

    btn.addEventListener('mousedown', () => {
      if (!capturing) return;
      swallowClick = true;
      btn.blur();
      endCapture();
    });
    btn.addEventListener('click', () => {
      if (swallowClick) { swallowClick = false; return; }
      if (capturing) return;
      capturing = true;
      candidate = '';
      btn.textContent = t('settings.shortcuts.recording_placeholder');
      btn.classList.add('capturing');
      btn.focus();
      status.textContent = t('settings.shortcuts.recording_status', { name });
    });
    btn.addEventListener('keydown', (e) => {
      if (!capturing) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') {
        candidate = '';
        btn.blur();
        endCapture();
        return;
      }
      if (BARE_MODIFIERS.includes(e.key)) return;
      const got = accelerator(e);
      if (got.error) {
        status.textContent = t(got.error);
        return;
      }
      candidate = got.key;
      btn.textContent = got.key;
      status.textContent = t('settings.shortcuts.candidate', { key: got.key });
    });
    btn.addEventListener('blur', endCapture);

    const r = S.row({ title: name, control: [value, btn], cls: 'shortcut-row' });
    r.setAttribute('data-action', action);
    return r;
  };

  window.SettingsSections.shortcuts = (panel) => {
    panel.appendChild(S.title(t('settings.tab.shortcuts')));
    panel.appendChild(el('div', 'panel-intro', t('settings.shortcuts.intro')));
    const list = el('div', 'shortcut-list');
    const status = el('div', 'shortcut-status');
    panel.append(list, status);
    if (!kit.hasBridge()) return Promise.resolve();
    return loadBindings().then((bindings) => {
      if (!list.isConnected) return;
      for (const [action, nameKey, def] of SHORTCUT_ACTIONS) {
        list.appendChild(shortcutRow(action, nameKey, bindings[action] || def, status));
      }
    });
  };

  window.SettingsShortcuts = { SHORTCUT_ACTIONS, accelerator };
})();
