/* TeamManage: the panel's modals, one at a time (inviting, the member list,
 * team settings, creating and joining a team) and the more-menu's items. */
(() => {
  'use strict';

  const M = window.TeamModel;
  const kit = window.PageKit;
  const t = (k, v) => window.I18n.t(k, v);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const listOf = (res) => (Array.isArray(res) ? res : res && Array.isArray(res.items) ? res.items : []);
  const el = (tag, cls, text) => window.TeamRender.el(tag, cls, text);
  const toast = (msg, kind) => { try { window.PanelShared.toast(msg, kind); } catch (_) { /* no toast module */ } };
  const confirmBox = (o) => (window.PanelShared ? window.PanelShared.confirm(o) : Promise.resolve(false));
  const SEARCH_QUIET_MS = 300;
  const LAST_TEAM_KEY = 'team_v2_last_id';

  const P = () => window.TeamPanelV2;
  const teamNow = () => (P() ? P().currentTeam() : null);
  const stateNow = () => (P() ? P().state() : { role: 'member' });

  // ---- the one modal ----------------------------------------------------------

  let current = null;
  const closeModal = () => {
    if (!current) return;
    const c = current;
    current = null;
    c.wrap.remove();
    document.removeEventListener('keydown', c.onKey, true);
    if (c.onClose) c.onClose();
  };

  // A click outside closes every modal but a form; Enter confirms a non-form modal.
  const showModal = (content, opts) => {
    const o = opts || {};
    closeModal();
    const wrap = el('div', 'tp-modal-backdrop');
    const card = el('div', `tp-modal${o.form ? ' tp-modal-form' : ''}`);
    card.setAttribute('role', 'dialog');
    card.appendChild(content);
    wrap.appendChild(card);
    wrap.addEventListener('click', (e) => { if (e.target === wrap && !o.form) closeModal(); });
    const onKey = (e) => {
      if (e.key === 'Escape') { e.preventDefault(); closeModal(); }
      else if (e.key === 'Enter' && !o.form && o.onConfirm) { e.preventDefault(); o.onConfirm(); }
    };
    document.addEventListener('keydown', onKey, true);
    current = { wrap, onKey, onClose: o.onClose, form: !!o.form };
    document.getElementById('tp-modal-root').appendChild(wrap);
    return card;
  };

  const title = (text) => el('h3', 'tp-modal-title', text);
  const button = (key, cls, fn) => {
    const b = el('button', cls || 'tp-btn', t(key));
    b.type = 'button';
    b.addEventListener('click', fn);
    return b;
  };
  const footer = (...buttons) => {
    const f = el('div', 'tp-modal-foot');
    buttons.forEach((b) => f.appendChild(b));
    return f;
  };

  const reloadTeams = () => { if (P()) P().loadTeams(); };

  // ---- invite -----------------------------------------------------------------

  const openInvite = () => {
    const team = teamNow();
    if (!team || stateNow().role !== 'owner') { toast(t('team.v2.owner_only_invite'), 'warn'); return; }
    const box = el('div', 'tp-invite');
    box.appendChild(title(t('team.v2.invite_title')));
    const tabs = el('div', 'tp-tabs');
    const searchPane = el('div', 'tp-invite-search');
    const codePane = el('div', 'tp-invite-code');
    codePane.hidden = true;
    for (const [id, key] of [['search', 'team.v2.invite_tab_search'], ['code', 'team.v2.invite_tab_code']]) {
      const b = button(key, `tp-tab${id === 'search' ? ' active' : ''}`, () => {
        searchPane.hidden = id !== 'search';
        codePane.hidden = id !== 'code';
        for (const x of tabs.children) x.classList.toggle('active', x === b);
      });
      b.dataset.tab = id;
      tabs.appendChild(b);
    }
    box.append(tabs, searchPane, codePane);

    const input = el('input', 'tp-input');
    input.type = 'search';
    input.placeholder = t('team.v2.invite_search_placeholder');
    const result = el('div', 'tp-invite-result');
    searchPane.append(input, result);
    let timer = null;
    let seq = 0;
    const search = async () => {
      if (timer) { clearTimeout(timer); timer = null; }
      const q = input.value.trim();
      const mine = ++seq;
      result.textContent = '';
      if (!q) return;
      let user;
      try { user = await window.API.searchUserForInvite(team.id, q); } catch (err) {
        if (mine === seq) result.appendChild(el('div', 'tp-empty-hint', window.PageKit.errorText(err) || t('team.v2.invite_no_user')));
        return;
      }
      if (mine !== seq) return;  // only the newest answer is shown
      result.textContent = '';
      if (!user || !user.user_id) { result.appendChild(el('div', 'tp-empty-hint', t('team.v2.invite_no_user'))); return; }
      const card = el('div', 'tp-user-card');
      card.appendChild(el('div', 'tp-user-name', str(user.display_name || user.username)));
      card.appendChild(el('div', 'tp-user-sub', [user.username, user.phone_masked, user.email_masked].filter(Boolean).map(str).join(' · ')));
      if (user.relation === 'member') card.appendChild(el('span', 'tp-user-rel', t('team.v2.relation_member')));
      else if (user.relation === 'invited') card.appendChild(el('span', 'tp-user-rel', t('team.v2.relation_invited')));
      else {
        card.appendChild(button('team.v2.invite_send', 'tp-btn tp-btn-primary', async () => {
          try { await window.API.createInvite(team.id, user.user_id, null); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
          toast(t('team.v2.invite_sent'), 'success');
          if (window.TeamInbox) window.TeamInbox.refreshInvites(team.id);
          search();
        }));
      }
      result.appendChild(card);
    };
    input.addEventListener('input', () => {
      if (timer) clearTimeout(timer);
      if (!input.value.trim()) { seq += 1; result.textContent = ''; return; }
      timer = setTimeout(search, SEARCH_QUIET_MS);
    });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); search(); } });

    codePane.appendChild(el('div', 'tp-code-label', t('team.v2.team_code')));
    codePane.appendChild(el('div', 'tp-code', M.groupedCode(team.code)));
    codePane.appendChild(button('team.v2.copy', 'tp-btn', async () => {
      try { await navigator.clipboard.writeText(str(team.code)); toast(t('team.v2.copied'), 'success'); } catch (_) { /* no clipboard */ }
    }));
    box.appendChild(footer(button('team.v2.close', 'tp-btn', closeModal)));
    showModal(box, { form: false });
    return { input, search };
  };

  // ---- members ----------------------------------------------------------------

  const openMembers = () => {
    const team = teamNow();
    if (!team) return;
    const s = stateNow();
    const box = el('div', 'tp-members');
    box.appendChild(title(t('team.v2.members_title')));
    const list = el('div', 'tp-member-list');
    for (const m of s.members) {
      const row = el('div', 'tp-member-row');
      const [key, v] = M.displayName(m);
      const name = key ? t(key, v) : v.text;
      row.appendChild(el('span', 'tp-member-name', name));
      row.appendChild(el('span', 'tp-member-role', t(m.role === 'owner' ? 'team.v2.role_owner' : 'team.v2.role_member')));
      if (s.role === 'owner' && m.role !== 'owner') {
        row.appendChild(button('team.v2.remove_member', 'tp-btn tp-btn-danger', async () => {
          if (!(await confirmBox({ message: t('team.v2.remove_member_confirm', { name }), danger: true }))) return;
          try { await window.API.removeTeamMember(team.id, m.user_id); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
          row.remove();
          if (P()) P().refreshDetail();
        }));
      }
      list.appendChild(row);
    }
    box.append(list, footer(button('team.v2.close', 'tp-btn', closeModal)));
    showModal(box, { form: false });
  };

  // ---- settings ---------------------------------------------------------------

  const leave = async () => {
    const team = teamNow();
    if (!team) return;
    if (!(await confirmBox({ message: t('team.v2.leave_confirm', { team: str(team.name) }), danger: true }))) return;
    try { await window.API.leaveTeam(team.id); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
    toast(t('team.v2.left'), 'success');
    closeModal();
    reloadTeams();
  };

  const openSettings = () => {
    const team = teamNow();
    if (!team) return;
    const box = el('div', 'tp-settings');
    box.appendChild(title(t('team.v2.settings_title')));
    if (stateNow().role !== 'owner') {
      box.append(footer(button('team.v2.leave', 'tp-btn tp-btn-danger', leave), button('team.v2.close', 'tp-btn', closeModal)));
      showModal(box, { form: false });
      return;
    }
    const input = el('input', 'tp-input');
    input.maxLength = 30;
    input.value = str(team.name);
    const save = button('team.v2.save', 'tp-btn tp-btn-primary', async () => {
      const name = input.value.trim();
      if (!M.teamNameValid(name)) { toast(t('team.v2.name_bad'), 'warn'); return; }
      try { await window.API.updateTeam(team.id, { name }); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
      toast(t('team.v2.saved'), 'success');
      closeModal();
      reloadTeams();
    });
    const disband = button('team.v2.disband', 'tp-btn tp-btn-danger', async () => {
      if (!(await confirmBox({ message: t('team.v2.disband_confirm', { team: str(team.name) }), danger: true }))) return;
      try { await window.API.disbandTeam(team.id); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
      toast(t('team.v2.disbanded'), 'success');
      closeModal();
      reloadTeams();
    });
    box.append(el('label', 'tp-field-label', t('team.v2.team_name')), input, footer(disband, button('team.v2.cancel', 'tp-btn', closeModal), save));
    showModal(box, { form: true });
  };

  // ---- create and join ----------------------------------------------------------

  const openCreate = () => {
    const box = el('div', 'tp-create');
    box.appendChild(title(t('team.v2.create_team')));
    const input = el('input', 'tp-input');
    input.maxLength = 30;
    input.placeholder = t('team.v2.create_placeholder');
    const submit = async () => {
      const name = input.value.trim();
      if (!name) { toast(t('team.v2.name_required'), 'warn'); return; }
      if (!M.teamNameValid(name)) { toast(t('team.v2.name_chars'), 'warn'); return; }
      let made;
      try { made = await window.API.createTeam(name); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
      toast(t('team.v2.created'), 'success');
      closeModal();
      if (made && made.id !== undefined) kit.storage.set(LAST_TEAM_KEY, str(made.id));
      reloadTeams();
    };
    box.append(input, footer(button('team.v2.cancel', 'tp-btn', closeModal), button('team.v2.confirm', 'tp-btn tp-btn-primary', submit)));
    showModal(box, { form: true });
    return { input, submit };
  };

  const openJoin = () => {
    const box = el('div', 'tp-join');
    box.appendChild(title(t('team.v2.join_team')));
    const input = el('input', 'tp-input');
    input.inputMode = 'numeric';
    input.placeholder = t('team.v2.join_placeholder');
    const preview = el('div', 'tp-join-preview');
    let found = null;
    const ok = button('team.v2.join_find', 'tp-btn tp-btn-primary', () => submit());
    input.addEventListener('input', () => { found = null; preview.textContent = ''; ok.textContent = t('team.v2.join_find'); });
    const submit = async () => {
      if (!found) {
        const { code, valid } = M.joinCode(input.value);
        if (!valid) { toast(t('team.v2.join_not_found'), 'warn'); return; }
        let team;
        try { team = await window.API.lookupTeam(code); } catch (_) { team = null; }
        if (!team || team.id === undefined) { toast(t('team.v2.join_not_found'), 'warn'); return; }
        found = team;
        preview.textContent = '';
        preview.appendChild(el('div', 'tp-join-name', str(team.name)));
        preview.appendChild(el('div', 'tp-join-meta', t('team.v2.join_preview', { n: Number(team.member_count) || 0, owner: str(team.owner_name) })));
        ok.textContent = t(team.allow_join_request ? 'team.v2.join_apply' : 'team.v2.join_direct');
        return;
      }
      try { await window.API.createJoinRequest(found.id, null); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
      toast(t('team.v2.join_submitted'), 'success');
      closeModal();
      reloadTeams();
    };
    box.append(input, preview, footer(button('team.v2.cancel', 'tp-btn', closeModal), ok));
    showModal(box, { form: true });
    return { input, submit };
  };

  // ---- more-menu --------------------------------------------------------------

  const menuItems = (state, extra) => {
    const owner = state.role === 'owner';
    const items = [];
    const add = (id, key, run, badge) => items.push({ id, label: t(key), run, badge });
    if (state.teamId) {
      if (owner) add('invite', 'team.v2.invite_title', openInvite);
      add('members', 'team.v2.members_title', openMembers);
      if (owner) add('settings', 'team.v2.settings_title', openSettings);
      if (state.archivedCount > 0) {
        add('archive', 'team.v2.archive_menu', () => (extra && extra.openArchive ? extra.openArchive() : P() && P().openArchive()),
          M.badgeText(state.archivedCount));
      }
      if (!owner) add('leave', 'team.v2.leave', leave);
    }
    add('create', 'team.v2.create_team', openCreate);
    add('join', 'team.v2.join_team', openJoin);
    return items;
  };

  window.TeamManage = {
    showModal, closeModal, openInvite, openMembers, openSettings, openCreate, openJoin, menuItems,
    isOpen: () => !!current,
  };
})();
