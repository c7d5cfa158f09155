/* Settings section "reminder": the quiet hours of the user's reminder
 * preferences on the service, mirrored for the desktop widgets. */
(() => {
  'use strict';
  const S = window.SettingsPage;
  const { el, t } = S;

  const REMINDER_DEFAULT = {
    enabled: true, default_remind_before: 5, quiet_hours_enabled: false, quiet_hours_start: '22:00',
    quiet_hours_end: '08:00', quiet_apply_pc: true, quiet_apply_mobile: true, alarm_enabled: true,
    sound_mode: 'alarm', vibrate: true, snooze_minutes: 5,
  };
  const MIRROR_KEY = 'reminder_settings_v1';
  const SAVE_DEBOUNCE_MS = 600;
  const SAVED_MARK_MS = 1200;

  // Lives as long as the page: leaving the section keeps a pending save.
  const state = { record: Object.assign({}, REMINDER_DEFAULT), saving: false, again: false, timer: null, markTimer: null };

  const two = (n) => (n < 10 ? '0' : '') + n;
  const HALF_HOURS = Array.from({ length: 48 }, (_, i) => `${two(Math.floor(i / 2))}:${i % 2 ? '30' : '00'}`);
  const minutes = (v) => {
    const s = String(v || '');
    if (!s.includes(':')) return 0;
    const [h, m] = s.split(':');
    return (Number(h) || 0) * 60 + (Number(m) || 0);
  };
  const crossesMidnight = (start, end) => minutes(start) > minutes(end);
  const choicesFor = (value) => {
    const list = HALF_HOURS.slice();
    if (value && !list.includes(value)) list.push(value);
    return list.sort((a, b) => minutes(a) - minutes(b));
  };

  const mirror = () => {
    window.WriteFailure.store(MIRROR_KEY, JSON.stringify(state.record));
  };

  const showSaved = () => {
    const mark = document.querySelector('.reminder-saved');
    if (!mark) return;
    mark.classList.add('show');
    clearTimeout(state.markTimer);
    state.markTimer = setTimeout(() => mark.classList.remove('show'), SAVED_MARK_MS);
  };

  const putPrefs = (items) => {
    const api = window.API;
    if (typeof api.updateMyPreferences === 'function') return api.updateMyPreferences(items);
    return api.request('PUT', '/api/me/preferences', { items });
  };
  const getPrefs = () => {
    const api = window.API;
    if (typeof api.getMyPreferences === 'function') return api.getMyPreferences();
    return api.request('GET', '/api/me/preferences');
  };

  // One save at a time; a change made meanwhile gets one trailing save, so it
  // is never lost when no later change follows.
  const save = async () => {
    if (!window.API) return;
    if (state.saving) {
      state.again = true;
      return;
    }
    state.saving = true;
    try {
      await putPrefs({ reminder_settings: Object.assign({}, state.record) });
      mirror();
      showSaved();
    } catch (e) {
      console.error('[Settings] 存提醒偏好失败:', e);
    } finally {
      state.saving = false;
    }
    if (state.again) {
      state.again = false;
      save();
    }
  };

  const saveSoon = () => {
    clearTimeout(state.timer);
    state.timer = setTimeout(() => { state.timer = null; save(); }, SAVE_DEBOUNCE_MS);
  };

  let openList = null;
  const closeLists = () => {
    if (openList) openList.remove();
    openList = null;
  };
  document.addEventListener('click', (e) => {
    if (openList && !(e.target.closest && e.target.closest('.quiet-time-dropdown, .quiet-time-list'))) closeLists();
  });

  // A time box: the wheel picker when it is loaded, else its own list.
  const timeBox = (value, titleOf, onPick) => {
    const box = el('div', 'quiet-time-dropdown');
    box.setAttribute('role', 'combobox');
    box.tabIndex = 0;
    const text = el('span', 'quiet-time-value', value);
    box.append(text, el('span', 'quiet-time-arrow', '▾'));
    const set = (v) => {
      text.textContent = v;
      onPick(v);
    };
    const open = () => {
      const current = text.textContent;
      if (window.WheelTimePicker && typeof window.WheelTimePicker.open === 'function') {
        window.WheelTimePicker.open({ anchor: box, value: current, title: titleOf(), onConfirm: (v) => { if (v) set(v); } });
        return;
      }
      const wasOpen = openList && openList.owner === box;
      closeLists();
      if (wasOpen) return;
      const list = el('div', 'quiet-time-list');
      list.owner = box;
      list.setAttribute('role', 'listbox');
      for (const v of choicesFor(current)) {
        const item = el('div', 'quiet-time-choice' + (v === current ? ' active' : ''), v);
        item.setAttribute('role', 'option');
        item.setAttribute('data-value', v);
        item.addEventListener('click', (e) => {
          e.stopPropagation();
          closeLists();
          set(v);
        });
        list.appendChild(item);
      }
      box.appendChild(list);
      openList = list;
    };
    box.addEventListener('click', (e) => {
      if (e.target.closest('.quiet-time-list')) return;
      open();
    });
    box.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); open(); }
      if (e.key === 'Escape') closeLists();
    });
    box.setValue = (v) => { text.textContent = v; };
    return box;
  };

  window.SettingsSections.reminder = (panel) => {
    const head = el('div', 'panel-title reminder-title');
    head.append(el('span', '', t('settings.tab.reminder')), el('span', 'reminder-saved', '✓ ' + t('settings.reminder.saved')));
    panel.appendChild(head);
    const r = state.record;
    const card = el('div', 'reminder-card');
    const main = S.toggle(!!r.quiet_hours_enabled);
    card.appendChild(S.row({ title: t('settings.reminder.quiet.title'), desc: t('settings.reminder.quiet.subtitle'), control: main }));
    const detail = el('div', 'quiet-detail');
    detail.hidden = !r.quiet_hours_enabled;
    const endLabel = el('span', 'quiet-end-label');
    const drawEnd = () => {
      endLabel.textContent = crossesMidnight(state.record.quiet_hours_start, state.record.quiet_hours_end)
        ? t('settings.reminder.quiet.end_next_day') : t('settings.reminder.quiet.end');
    };
    const startBox = timeBox(r.quiet_hours_start, () => t('settings.reminder.quiet.start'), (v) => {
      state.record.quiet_hours_start = v || '22:00';
      drawEnd();
      saveSoon();
    });
    const endBox = timeBox(r.quiet_hours_end, () => endLabel.textContent, (v) => {
      state.record.quiet_hours_end = v || '08:00';
      drawEnd();
      saveSoon();
    });
    startBox.classList.add('quiet-start');
    endBox.classList.add('quiet-end');
    const range = el('div', 'quiet-range');
    range.append(el('span', 'quiet-start-label', t('settings.reminder.quiet.start')), startBox, el('span', 'quiet-arrow', '→'), endLabel, endBox);
    drawEnd();
    const pc = S.toggle(!!r.quiet_apply_pc);
    const mobile = S.toggle(!!r.quiet_apply_mobile);
    detail.append(range,
      S.row({ title: t('settings.reminder.quiet.apply_pc'), desc: t('settings.reminder.quiet.apply_pc_hint'), control: pc }),
      S.row({ title: t('settings.reminder.quiet.apply_mobile'), desc: t('settings.reminder.quiet.apply_mobile_hint'), control: mobile }));
    card.appendChild(detail);
    panel.append(card, el('div', 'panel-row-desc reminder-tip', t('settings.reminder.quiet.tip')));

    const bindSwitch = (sw, field, after) => sw.addEventListener('click', () => {
      state.record[field] = !state.record[field];
      S.setToggle(sw, state.record[field]);
      if (after) after();
      save();
    });
    bindSwitch(main, 'quiet_hours_enabled', () => { detail.hidden = !state.record.quiet_hours_enabled; });
    bindSwitch(pc, 'quiet_apply_pc');
    bindSwitch(mobile, 'quiet_apply_mobile');

    const draw = () => {
      const x = state.record;
      S.setToggle(main, !!x.quiet_hours_enabled);
      S.setToggle(pc, !!x.quiet_apply_pc);
      S.setToggle(mobile, !!x.quiet_apply_mobile);
      startBox.setValue(x.quiet_hours_start);
      endBox.setValue(x.quiet_hours_end);
      detail.hidden = !x.quiet_hours_enabled;
      drawEnd();
    };
    if (!window.API) return Promise.resolve();
    return getPrefs().then((res) => {
      const got = res && res.items && res.items.reminder_settings;
      if (got && typeof got === 'object' && !Array.isArray(got)) state.record = Object.assign({}, REMINDER_DEFAULT, got);
      mirror();
      draw();
    }, (e) => console.error('[Settings] 拉提醒偏好失败:', e));
  };

  window.SettingsReminder = { choicesFor, crossesMidnight, state, REMINDER_DEFAULT };
})();
