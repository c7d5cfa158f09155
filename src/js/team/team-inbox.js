/* TeamInbox: the badge of invitations, join requests and unread team
 * notifications, and the inbox modal with its three tabs. */
(() => {
  'use strict';

  const M = window.TeamModel;
  const t = (k, v) => window.I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const listOf = (res) => (Array.isArray(res) ? res : res && Array.isArray(res.items) ? res.items : []);
  const el = (tag, cls, text) => window.TeamRender.el(tag, cls, text);
  const toast = (msg, kind) => { try { window.PanelShared.toast(msg, kind); } catch (_) { /* no toast module */ } };
  const safe = (fn) => Promise.resolve().then(fn).catch(() => null);

  let data = { invitations: [], requests: [], notifications: [], unread: 0, invites: [] };
  let modal = null;
  let tab = 'pending';

  const fetchAll = async () => {
    const API = window.API;
    const [inv, req, notif] = await Promise.all([
      safe(() => API.getMyInvitations()),
      safe(() => API.getReceivedJoinRequests()),
      safe(() => API.getTeamNotifications(50, 0, 0)),
    ]);
    data.invitations = listOf(inv);
    data.requests = listOf(req);
    data.notifications = listOf(notif);
    data.unread = notif && typeof notif === 'object' ? Number(notif.unread_count) || 0 : 0;
  };

  const badgeCount = () => data.invitations.length + data.requests.length + data.unread;

  const paintBadge = () => {
    const b = $('tp-inbox-badge');
    const text = M.badgeText(badgeCount());
    b.textContent = text;
    b.hidden = !text;
  };

  const refreshBadge = async () => {
    await fetchAll();
    paintBadge();
  };

  const currentTeamId = () => (window.TeamPanelV2 ? str(window.TeamPanelV2.state().teamId) : '');

  const refreshInvites = async (teamId) => {
    const team = str(teamId) || currentTeamId();
    if (!team || team !== currentTeamId()) return;
    data.invites = listOf(await safe(() => window.API.listTeamInvites(team))).filter((i) => !i.status || i.status === 'pending');
    if (modal) paint();
  };

  const unreadOf = (role) => data.notifications.filter((n) => n.role === role && !n.is_read).length;
  const pendingCount = () => data.requests.length + data.invitations.length;
  const counters = () => ({
    pending: pendingCount(),
    messages: unreadOf('owner') + data.invites.length,
    joined: unreadOf('member'),
  });
  const firstUnreadTab = () => (unreadOf('owner') ? 'messages' : unreadOf('member') ? 'joined' : null);

  const notifTitle = (n) => {
    const x = n.extra && typeof n.extra === 'object' ? n.extra : {};
    const v = { name: str(n.actor_name || x.actor_name), team: str(n.team_name || x.team_name) };
    const key = {
      team_invite_accepted: 'team.v2.notif_invite_accepted',
      team_invite_rejected: 'team.v2.notif_invite_rejected',
      team_member_left: 'team.v2.notif_member_left',
      team_disbanded: 'team.v2.notif_disbanded',
      member_removed: 'team.v2.notif_member_removed',
      join_rejected: 'team.v2.notif_join_rejected',
    }[n.event] || 'team.v2.notif_other';
    return t(key, v);
  };

  const timeText = (v) => {
    const [key, vals] = M.relativeTime(v, Date.now());
    return key ? t(key, vals) : str(vals.text);
  };

  const requestRow = (item, kind) => {
    const row = el('div', 'tp-inbox-row');
    const text = kind === 'request'
      ? t('team.v2.join_request_row', { name: str(item.applicant_name || item.user_name), team: str(item.team_name) })
      : t('team.v2.invitation_row', { name: str(item.inviter_name), team: str(item.team_name) });
    row.appendChild(el('span', 'tp-inbox-text', text));
    for (const [key, accept] of [['team.v2.reject', false], ['team.v2.accept', true]]) {
      const b = el('button', accept ? 'tp-btn tp-btn-primary' : 'tp-btn', t(key));
      b.type = 'button';
      b.dataset.action = accept ? 'accept' : 'reject';
      b.addEventListener('click', () => answer(item, kind, accept));
      row.appendChild(b);
    }
    return row;
  };

  const notifRow = (n) => {
    const row = el('button', `tp-inbox-row tp-notif${n.is_read ? '' : ' unread'}`);
    row.type = 'button';
    row.appendChild(el('span', 'tp-inbox-text', notifTitle(n)));
    if (n.event === 'team_member_left' && n.extra && n.extra.reclaimed_count) {
      row.appendChild(el('span', 'tp-inbox-sub', t('team.v2.notif_member_left_sub', { n: n.extra.reclaimed_count })));
    }
    row.appendChild(el('span', 'tp-inbox-time', timeText(n.created_at)));
    row.addEventListener('click', () => notifClick(n));
    return row;
  };

  const paint = () => {
    if (!modal) return;
    const c = counters();
    for (const b of modal.querySelectorAll('[data-tab]')) {
      b.classList.toggle('active', b.dataset.tab === tab);
      b.querySelector('b').textContent = c[b.dataset.tab] ? String(c[b.dataset.tab]) : '';
    }
    modal.querySelector('[data-read-all]').hidden = !data.notifications.some((n) => !n.is_read);
    const body = modal.querySelector('.tp-inbox-body');
    body.textContent = '';
    const rows = [];
    if (tab === 'pending') {
      data.requests.forEach((r) => rows.push(requestRow(r, 'request')));
      data.invitations.forEach((i) => rows.push(requestRow(i, 'invitation')));
    } else if (tab === 'messages') {
      for (const inv of data.invites) {
        const row = el('div', 'tp-inbox-row tp-invited');
        row.append(el('span', 'tp-inbox-text', t('team.v2.invited_name', { name: str(inv.invitee_name) })),
          el('span', 'tp-inbox-sub', t('team.v2.awaiting')));
        rows.push(row);
      }
      data.notifications.filter((n) => n.role === 'owner').forEach((n) => rows.push(notifRow(n)));
    } else {
      data.notifications.filter((n) => n.role === 'member').forEach((n) => rows.push(notifRow(n)));
    }
    if (!rows.length) body.appendChild(el('div', 'tp-empty-hint', t('team.v2.inbox_empty')));
    rows.forEach((r) => body.appendChild(r));
  };

  const answer = async (item, kind, accept) => {
    const API = window.API;
    try {
      if (kind === 'request') await (accept ? API.acceptJoinRequest(item.id) : API.rejectJoinRequest(item.id));
      else await (accept ? API.acceptInvitation(item.id) : API.rejectInvitation(item.id));
    } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
    if (kind === 'request') data.requests = data.requests.filter((x) => x !== item);
    else data.invitations = data.invitations.filter((x) => x !== item);
    if (accept && window.TeamPanelV2) window.TeamPanelV2.reloadTeams();
    if (!pendingCount()) tab = firstUnreadTab() || tab;
    paint();
    paintBadge();
    refreshBadge().then(paint);
  };

  const notifClick = (n) => {
    if (!n.is_read) {
      n.is_read = true;
      data.unread = Math.max(0, data.unread - 1);
      safe(() => window.API.markTeamNotificationRead(n.id));
    }
    paint();
    paintBadge();
    if (n.role !== 'member' || n.event === 'team_disbanded') return;
    const P = window.TeamPanelV2;
    const team = str(n.team_id);
    if (P && team && P.state().teams.some((x) => str(x.id) === team)) {
      close();
      P.selectTeam(team);
    }
  };

  const readAll = async () => {
    for (const n of data.notifications) n.is_read = true;
    data.unread = 0;
    await safe(() => window.API.markAllTeamNotificationsRead());
    paint();
    paintBadge();
  };

  const close = () => {
    if (modal && window.TeamManage) window.TeamManage.closeModal();
    modal = null;
  };

  const open = async () => {
    await Promise.all([fetchAll(), refreshInvites()]);
    tab = pendingCount() ? 'pending' : firstUnreadTab() || 'pending';
    const box = el('div', 'tp-inbox');
    const head = el('div', 'tp-inbox-head');
    head.appendChild(el('h3', '', t('team.v2.inbox_title')));
    const all = el('button', 'tp-link', t('team.v2.inbox_read_all'));
    all.type = 'button';
    all.dataset.readAll = '1';
    all.addEventListener('click', readAll);
    head.appendChild(all);
    box.appendChild(head);
    const tabs = el('div', 'tp-tabs');
    for (const [id, key] of [['pending', 'team.v2.tab_pending'], ['messages', 'team.v2.tab_messages'], ['joined', 'team.v2.tab_joined']]) {
      const b = el('button', 'tp-tab');
      b.type = 'button';
      b.dataset.tab = id;
      b.append(el('span', '', t(key)), el('b', 'tp-tab-count'));
      b.addEventListener('click', () => { tab = id; paint(); });
      tabs.appendChild(b);
    }
    box.appendChild(tabs);
    box.appendChild(el('div', 'tp-inbox-body'));
    modal = box;
    window.TeamManage.showModal(box, { form: false, onClose: () => { modal = null; } });
    paint();
    paintBadge();
  };

  const refreshOpen = async () => {
    if (!modal) return;
    await fetchAll();
    paint();
  };

  // The script loads after the page's markup.
  const btn = $('tp-inbox-btn');
  if (btn) btn.addEventListener('click', open);

  window.TeamInbox = { refreshBadge, refreshInvites, refreshOpen, open, badgeCount, tab: () => tab, counters };
})();
