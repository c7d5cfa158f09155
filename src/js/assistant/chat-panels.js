/* The assistant page's sheets: the "+" menu, the scene catalogue and the
 * invitation modal. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  // ---- scene catalogue ---------------------------------------------------------
  const cat = { seq: 0, state: 'loading', data: null };
  const load = async () => {
    const seq = ++cat.seq;
    const lang = app().lang();
    cat.state = 'loading';
    draw();
    let res;
    try {
      res = await window.API.request('GET', `/api/chat/capabilities?lang=${encodeURIComponent(lang)}&context=main_chat`);
    } catch (_) { res = null; }
    if (seq !== cat.seq || lang !== app().lang()) return;
    const good = res && res.schema_version === 'ai_capability_catalog.v1' && Array.isArray(res.categories);
    cat.state = good ? 'ready' : 'unavailable';
    cat.data = good ? res : null;
    draw();
  };
  let tab = 0;
  const draw = () => {
    const sheet = $('catalogSheet');
    if (!sheet || sheet.hidden) return;
    const body = sheet.querySelector('.sheet-body');
    const tabs = sheet.querySelector('.sheet-tabs');
    body.textContent = '';
    tabs.textContent = '';
    if (cat.state !== 'ready') { body.appendChild(el('div', 'sheet-note', t(cat.state === 'loading' ? 'chat.catalog.loading' : 'chat.catalog.unavailable'))); return; }
    const cats = cat.data.categories;
    cats.forEach((c, i) => {
      const b = el('button', 'sheet-tab' + (i === tab ? ' on' : ''), c.title || '');
      b.type = 'button';
      b.addEventListener('click', () => { tab = i; draw(); });
      tabs.appendChild(b);
    });
    for (const cap of (cats[tab] && cats[tab].capabilities) || []) {
      const example = Array.isArray(cap.examples) && cap.examples[0] ? String(cap.examples[0]) : '';
      const row = el('button', 'sheet-row');
      row.type = 'button';
      row.append(el('span', 'row-title', cap.title || ''), el('span', 'row-sub', example));
      row.addEventListener('click', () => { close(); if (example) app().composer.fill(example); });
      body.appendChild(row);
    }
  };
  const open = () => { $('catalogSheet').hidden = false; draw(); load(); };
  const close = () => { $('catalogSheet').hidden = true; };

  // ---- invitation --------------------------------------------------------------
  const copy = async (code) => {
    try {
      await navigator.clipboard.writeText(code);
    } catch (_) {
      const ta = el('textarea');
      ta.value = code;
      document.body.appendChild(ta);
      ta.select();
      let ok = false;
      try { ok = document.execCommand && document.execCommand('copy'); } catch (_) { ok = false; }
      ta.remove();
      if (!ok) { app().toast(t('chat.invite.copy_failed')); return; }
    }
    app().toast(t('chat.invite.copied'));
  };
  const openInvite = async () => {
    const modal = $('inviteModal');
    const body = modal.querySelector('.modal-body');
    body.textContent = t('chat.catalog.loading');
    modal.hidden = false;
    let info;
    try { info = (await window.API.getMyInviteInfo()) || {}; } catch (_) { body.textContent = t('chat.invite.load_failed'); return; }
    body.textContent = '';
    const plan = info.plan || {};
    const stats = info.stats || {};
    const code = String(info.invite_code || info.code || '');
    const codeRow = el('div', 'invite-code');
    const copyBtn = el('button', 'card-btn', t('chat.invite.copy'));
    copyBtn.type = 'button';
    copyBtn.addEventListener('click', () => copy(code));
    codeRow.append(el('span', 'code', code), copyBtn);
    const max = Number(plan.max_concurrent || 10);
    const activated = Number(stats.activated_count || 0);
    const rule = plan.permanent || plan.rule === 'permanent'
      ? t('chat.invite.rule_permanent', { days: plan.activation_window_days || 7, calls: plan.extra_calls || 5, max, activated,
        left: stats.activated_quota_remaining !== undefined ? stats.activated_quota_remaining : Math.max(0, max - activated) })
      : t('chat.invite.rule_limited', { days: plan.duration_days || 30 });
    const figures = el('div', 'invite-figures');
    figures.append(el('span', '', '+' + (stats.current_bonus_daily_calls || 0)), el('span', '', `${activated} / ${max}`),
      el('span', '', String(stats.registered_count || 0)));
    const list = el('div', 'invite-list');
    for (const p of Array.isArray(info.invitees) ? info.invitees : []) {
      const who = p.deactivated ? t('chat.invite.deactivated') : p.nickname || '';
      list.appendChild(el('div', 'list-row', `${who} ***${p.phone_tail || ''} ${t('chat.invite.status.' + (['activated', 'registered', 'expired'].includes(p.status) ? p.status : 'registered'))}`));
    }
    body.append(codeRow, el('div', 'invite-rule', rule), figures, list);
  };

  // ---- the "+" menu ------------------------------------------------------------------
  const bind = () => {
    const plus = $('plusBtn');
    const menu = $('plusMenu');
    plus.addEventListener('click', (e) => {
      e.stopPropagation();
      if (window.ChatAttach.busy()) return;
      menu.hidden = !menu.hidden;
    });
    document.addEventListener('click', (e) => { if (!menu.contains(e.target)) menu.hidden = true; });
    const act = { camera: () => window.ChatAttach.openCamera(), image: () => window.ChatAttach.pickFile(),
      screenshot: () => window.ChatAttach.screenshot(), scenes: open };
    for (const b of menu.querySelectorAll('[data-act]')) b.addEventListener('click', () => { menu.hidden = true; act[b.dataset.act](); });
    $('catalogChip').addEventListener('click', open);
    $('catalogSheet').querySelector('.sheet-close').addEventListener('click', close);
    const modal = $('inviteModal');
    modal.querySelector('.modal-close').addEventListener('click', () => { modal.hidden = true; });
    modal.addEventListener('click', (e) => { if (e.target === modal) modal.hidden = true; });
  };

  window.ChatCatalog = { load, open, close, state: cat };
  window.ChatInvite = { open: openInvite };
  kit.onReady(bind);
})();
