/* ChatMentions: the "@" popup of the composer in two steps (owned teams with
 * more than one member, then a team's members) and the mention chips. */
(() => {
  'use strict';
  const U = window.ChatUtil;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const $ = (id) => document.getElementById(id);
  const FIRST_TEAMS = 8;
  const POLL_MS = 50;
  const POLL_MAX = 50;
  const BLUR_CLOSE_MS = 150;

  let teams = null;
  const members = new Map(); // team id -> list
  const loading = new Map(); // team id -> promise
  const pop = { open: false, step: 'team', team: null, keyword: '', index: 0, multi: false, picked: new Set() };

  const myId = () => {
    try {
      const u = JSON.parse(window.PageKit.storage.get('user_info') || '{}');
      return String(u.user_id || u.id || '');
    } catch (_) { return ''; }
  };

  const loadMembers = (id) => {
    if (members.has(id)) return Promise.resolve(members.get(id));
    if (!loading.has(id)) {
      loading.set(id, window.API.request('GET', '/api/teams/' + encodeURIComponent(id) + '/members')
        .then((r) => { const l = Array.isArray(r) ? r : (r && (r.members || r.items)) || []; members.set(id, l); return l; })
        .catch(() => { members.set(id, []); return []; })
        .finally(() => loading.delete(id)));
    }
    return loading.get(id);
  };

  const loadTeams = async () => {
    if (!teams) {
      try {
        const r = await window.API.request('GET', '/api/teams');
        teams = Array.isArray(r) ? r : (r && (r.teams || r.items)) || [];
      } catch (_) { teams = []; }
    }
    const owned = teams.filter((tm) => tm.role === 'owner' || tm.is_owner || String(tm.owner_id) === myId());
    await Promise.all(owned.slice(0, FIRST_TEAMS).map((tm) => loadMembers(tm.id)));
    return teams;
  };

  // Members still loading are waited for by polling, at most 50 times.
  const awaitMembers = async (id) => {
    for (let i = 0; i < POLL_MAX && loading.has(id); i++) await new Promise((r) => setTimeout(r, POLL_MS));
    return members.get(id) || loadMembers(id);
  };

  const beforeCaret = () => {
    const c = app().composer;
    const r = c.selection();
    if (!r) return c.text();
    const pre = document.createRange();
    pre.selectNodeContents(c.el);
    pre.setEnd(r.startContainer, r.startOffset);
    return pre.toString();
  };

  const popup = () => $('mentionPopup');
  const close = () => { pop.open = false; pop.picked.clear(); pop.multi = false; popup().hidden = true; };

  const bold = (text, kw) => {
    const span = document.createElement('span');
    const i = kw ? String(text).toLowerCase().indexOf(kw.toLowerCase()) : -1;
    if (i < 0) { span.textContent = text; return span; }
    span.append(document.createTextNode(text.slice(0, i)));
    const b = document.createElement('b');
    b.textContent = text.slice(i, i + kw.length);
    span.append(b, document.createTextNode(text.slice(i + kw.length)));
    return span;
  };

  const rowsEl = () => popup().querySelector('.mention-rows');

  const drawTeams = () => {
    const box = rowsEl();
    box.textContent = '';
    const res = U.mentionTeams(teams || [], (id) => members.get(id), pop.keyword, myId());
    if (!res.rows.length) {
      const why = !(teams || []).length ? 'chat.mention.no_team' : !res.owned.length ? 'chat.mention.no_members' : 'chat.mention.no_match';
      box.appendChild(Object.assign(document.createElement('div'), { className: 'mention-empty', textContent: t(why) }));
      return [];
    }
    res.rows.forEach((row, i) => {
      const el = document.createElement('div');
      el.className = 'mention-row' + (i === pop.index ? ' active' : '');
      el.appendChild(bold(row.team.name || '', pop.keyword));
      el.appendChild(Object.assign(document.createElement('span'), { className: 'badge', textContent: t('chat.mention.owner') }));
      const names = row.matching.map(U.memberName);
      const sub = row.matching.length
        ? t('chat.mention.matching', { n: row.matching.length, names: names.slice(0, 3).join('、') + (names.length > 3 ? '…' : '') })
        : t('chat.mention.member_count', { n: row.members.length + 1 });
      el.appendChild(Object.assign(document.createElement('span'), { className: 'sub', textContent: sub }));
      el.addEventListener('mousedown', (e) => { e.preventDefault(); openTeam(row); });
      box.appendChild(el);
    });
    return res.rows;
  };

  const drawMembers = () => {
    const box = rowsEl();
    box.textContent = '';
    const list = (members.get(pop.team.id) || []).filter((m) => String(m.user_id) !== myId());
    list.forEach((m, i) => {
      const el = document.createElement('div');
      el.className = 'mention-row' + (i === pop.index ? ' active' : '') + (pop.picked.has(String(m.user_id)) ? ' picked' : '');
      el.textContent = U.memberName(m);
      el.addEventListener('mousedown', (e) => { e.preventDefault(); choose(m); });
      box.appendChild(el);
    });
    return list;
  };

  const draw = () => {
    popup().hidden = false;
    popup().dataset.step = pop.step;
    return pop.step === 'team' ? drawTeams() : drawMembers();
  };

  const openTeam = async (row) => {
    pop.step = 'member';
    pop.team = row.team;
    pop.index = 0;
    await awaitMembers(row.team.id);
    if (pop.keyword && !row.matching.length) removeKeyword();
    draw();
  };

  // Replaces "@" and the keyword before the caret.
  const removeKeyword = (replacement) => {
    const c = app().composer;
    const r = c.selection();
    if (!r) return;
    let node = r.startContainer;
    let offset = r.startOffset;
    if (node.nodeType !== 3) {
      node = node.childNodes[offset - 1];
      if (!node || node.nodeType !== 3) return;
      offset = node.nodeValue.length;
    }
    const before = node.nodeValue.slice(0, offset);
    const at = before.lastIndexOf('@');
    if (at < 0) return;
    const after = node.nodeValue.slice(offset);
    node.nodeValue = before.slice(0, at);
    const tail = document.createTextNode(after);
    node.parentNode.insertBefore(tail, node.nextSibling);
    const range = document.createRange();
    range.setStart(tail, 0);
    range.collapse(true);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    for (const n of replacement || []) c.insertNode(n);
    pop.keyword = '';
  };

  const chip = (m) => {
    const el = document.createElement('span');
    el.className = 'mention-chip';
    el.contentEditable = 'false';
    el.dataset.userId = String(m.user_id);
    el.dataset.name = m.name;
    el.dataset.teamId = String(m.team_id);
    el.textContent = '@' + m.name;
    return el;
  };

  const present = (m) => [...app().composer.el.querySelectorAll('.mention-chip')]
    .some((c) => c.dataset.userId === String(m.user_id) && c.dataset.teamId === String(m.team_id));

  const insertChip = (m) => { if (!present(m)) app().composer.insertNode(chip(m)); };

  const choose = (m) => {
    const id = String(m.user_id);
    if (pop.multi) {
      if (pop.picked.has(id)) pop.picked.delete(id); else pop.picked.add(id);
      draw();
      return;
    }
    insert([m]);
  };

  const insert = (list) => {
    const chips = list.map((m) => ({ user_id: m.user_id, name: U.memberName(m), team_id: pop.team.id })).filter((m) => !present(m)).map(chip);
    removeKeyword(chips);
    close();
  };

  // Opens, filters or closes the popup after each change of the composer.
  const update = async () => {
    const kw = U.mentionKeyword(beforeCaret());
    if (kw === null) { if (pop.open) close(); return; }
    if (!pop.open) { pop.open = true; pop.step = 'team'; pop.index = 0; }
    pop.keyword = kw;
    await loadTeams();
    if (pop.open) draw();
  };

  // Keys while the popup is open; true when the key was taken.
  const key = (e) => {
    if (!pop.open) return false;
    const rows = pop.step === 'team' ? U.mentionTeams(teams || [], (id) => members.get(id), pop.keyword, myId()).rows
      : (members.get(pop.team.id) || []).filter((m) => String(m.user_id) !== myId());
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (rows.length) pop.index = (pop.index + (e.key === 'ArrowDown' ? 1 : rows.length - 1)) % rows.length;
      draw();
      return true;
    }
    if (e.key === 'Escape') { e.preventDefault(); close(); return true; }
    if (e.key === 'Backspace' && pop.step === 'member' && !pop.keyword) { e.preventDefault(); pop.step = 'team'; pop.index = 0; draw(); return true; }
    if (e.key === 'Enter') {
      e.preventDefault();
      if (pop.step === 'member' && pop.multi && e.ctrlKey) { insert(rows.filter((m) => pop.picked.has(String(m.user_id)))); return true; }
      const row = rows[pop.index];
      if (row) { if (pop.step === 'team') openTeam(row); else choose(row); }
      return true;
    }
    return false;
  };

  const bind = () => {
    const c = $('composer');
    c.addEventListener('blur', () => setTimeout(() => { if (document.activeElement !== c) close(); }, BLUR_CLOSE_MS));
    c.addEventListener('keyup', (e) => { if (!['ArrowUp', 'ArrowDown', 'Enter', 'Escape'].includes(e.key)) update(); });
    const p = popup();
    p.querySelector('.mention-back').addEventListener('mousedown', (e) => { e.preventDefault(); pop.step = 'team'; pop.index = 0; draw(); });
    p.querySelector('.mention-multi').addEventListener('mousedown', (e) => { e.preventDefault(); pop.multi = !pop.multi; draw(); });
    p.querySelector('.mention-all').addEventListener('mousedown', (e) => {
      e.preventDefault();
      for (const m of members.get(pop.team.id) || []) if (String(m.user_id) !== myId()) pop.picked.add(String(m.user_id));
      draw();
    });
    p.querySelector('.mention-confirm').addEventListener('mousedown', (e) => {
      e.preventDefault();
      insert((members.get(pop.team.id) || []).filter((m) => pop.picked.has(String(m.user_id))));
    });
  };

  window.ChatMentions = {
    update, key, close, insertChip, state: pop,
    caches: () => ({ teams: teams || [], membersOf: (id) => members.get(id) || [] }),
    forgetTeams: () => { teams = null; },
  };
  window.PageKit.onReady(bind);
})();
