/* The note editor's share panel: team shares, the long image and the public
 * link. Opening it saves the note first. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const CLOSE_AFTER_MS = 1200;
  const listOf = (r, key) => (Array.isArray(r) ? r : (r && Array.isArray(r[key || 'items']) ? r[key || 'items'] : (r && Array.isArray(r.items) ? r.items : [])));
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  };
  const errText = (e) => window.PageKit.errorText(e) || t('note_editor.failed');

  // ---- team shares ----
  const memberId = (m) => String(m.user_id != null ? m.user_id : m.id);
  const statusOf = (share, uid, at) => {
    const s = share.member_statuses;
    if (Array.isArray(s)) return s[at] && typeof s[at] === 'object' ? s[at].status : s[at];
    return s && typeof s === 'object' ? s[uid] : undefined;
  };
  // Members already sharing the note start ticked, except those who declined.
  const initialTicks = (existing) => {
    const ticks = new Map();
    for (const share of existing || []) {
      const set = ticks.get(String(share.team_id)) || new Set();
      (share.member_ids || []).forEach((raw, at) => {
        const uid = String(raw);
        if (statusOf(share, uid, at) !== 'rejected') set.add(uid);
      });
      ticks.set(String(share.team_id), set);
    }
    return ticks;
  };
  // One share per team with a ticked member, one revoke per shared team left without one.
  const planTeamShares = (teams, existing, ticks) => {
    const shares = [];
    for (const team of teams || []) {
      const set = ticks.get(String(team.id));
      const ids = (team.members || []).map(memberId).filter((id) => set && set.has(id));
      if (ids.length) shares.push({ team_id: team.id, member_user_ids: ids });
    }
    const sharing = new Set(shares.map((s) => String(s.team_id)));
    const revokes = (existing || []).filter((s) => !s.revoked && !sharing.has(String(s.team_id))).map((s) => s.share_id);
    return { shares, revokes };
  };
  const shareToast = ({ teams, members, revokes, notify }) => {
    const parts = [];
    if (teams) parts.push(t(notify ? 'note_editor.share.sent' : 'note_editor.share.quiet', { teams, members }));
    if (revokes) parts.push(t('note_editor.share.revoked', { n: revokes }));
    return parts.join(' · ');
  };

  // ---- the long image ----
  const CANVAS_W = 720;
  const PAD = 26;
  const MAX_EDGE = 16384;
  const MAX_PIXELS = 8 * 1024 * 1024;
  const longImageScale = (w, h) => Math.min(1, MAX_EDGE / w, MAX_EDGE / h, Math.sqrt(MAX_PIXELS / (w * h)));

  // ---- the public link ----
  const validities = (quota) => {
    const days = quota && Array.isArray(quota.share_allowed_days) && quota.share_allowed_days.length
      ? quota.share_allowed_days.map(Number).filter((d) => Number.isInteger(d) && d >= 0) : [7, 30, 0];
    const list = days.length ? days : [7, 30, 0];
    return { list, preferred: list.includes(30) ? 30 : list[0] };
  };
  const activeLink = (shares) => (shares || []).find((s) => s.scope === 'public_web' && !s.revoked) || null;
  const linkOf = (token) => `${String(window.API.baseURL || '').replace(/\/+$/, '')}/share/n/${token}`;

  const make = (app) => {
    const notify = (noteId, action) => window.PageKit.invoke('notify_note_list_changed', { noteId: String(noteId), action }).catch(() => {});
    const scoped = (path) => window.NoteEditorModel.withScope(path, app.scope);
    const state = { panel: null, tab: 'teams', teams: [], existing: [], ticks: new Map(), notify: true, search: '', link: null, days: 30,
      rendering: false, closeTimer: 0 };

    const close = () => {
      window.clearTimeout(state.closeTimer);
      if (state.panel) state.panel.remove();
      state.panel = null;
    };

    const open = async () => {
      const n = app.note;
      if (!n || !app.allowed('share')) return false;
      const saved = await app.saveNow({ create: true });
      if (!saved || !app.note || !app.note.id) {
        app.toastError(t('note_editor.save_failed'));
        return false;
      }
      close();
      state.panel = el('div', 'ne-share-mask');
      state.panel.id = 'ne-share';
      const box = el('div', 'ne-share');
      const head = el('div', 'ne-share-head');
      head.appendChild(el('h3', '', t('note_editor.share.title')));
      const x = el('button', 'ne-btn', '×');
      x.type = 'button';
      x.setAttribute('aria-label', t('note_editor.close'));
      x.addEventListener('click', close);
      head.appendChild(x);
      const tabs = el('div', 'ne-share-tabs');
      for (const [id, key] of [['teams', 'note_editor.share.tab_teams'], ['image', 'note_editor.share.tab_image'], ['link', 'note_editor.share.tab_link']]) {
        const b = el('button', 'ne-share-tab', t(key));
        b.type = 'button';
        b.dataset.tab = id;
        b.addEventListener('click', () => showTab(id));
        tabs.appendChild(b);
      }
      const body = el('div', 'ne-share-body');
      body.id = 'ne-share-body';
      box.append(head, tabs, body);
      state.panel.appendChild(box);
      state.panel.addEventListener('click', (e) => { if (e.target === state.panel) close(); });
      document.body.appendChild(state.panel);
      await showTab('teams');
      return true;
    };

    const showTab = async (id) => {
      state.tab = id;
      if (!state.panel) return;
      for (const b of state.panel.querySelectorAll('.ne-share-tab')) b.classList.toggle('active', b.dataset.tab === id);
      const body = state.panel.querySelector('#ne-share-body');
      body.textContent = '';
      if (id === 'teams') await loadTeams();
      else if (id === 'image') renderImageTab(body);
      else await loadLink();
    };

    // ---- teams tab ----
    const loadTeams = async () => {
      const note = app.note;
      try {
        const [teams, existing] = await Promise.all([
          window.API.request('GET', '/api/me/owned-teams-for-share'),
          window.API.request('GET', `/api/notes/${enc(note.id)}/team-shares`),
        ]);
        state.teams = listOf(teams, 'teams');
        state.existing = listOf(existing);
        state.ticks = initialTicks(state.existing);
      } catch (e) {
        app.toastError(errText(e));
        state.teams = [];
        state.existing = [];
      }
      renderTeams();
    };

    const renderTeams = () => {
      const body = state.panel && state.panel.querySelector('#ne-share-body');
      if (!body || state.tab !== 'teams') return;
      body.textContent = '';
      if (!state.teams.length) {
        body.appendChild(el('div', 'ne-share-empty', t('note_editor.share.no_teams')));
        return;
      }
      const search = el('input', 'ne-share-search');
      search.type = 'search';
      search.placeholder = t('note_editor.share.search');
      search.value = state.search;
      const list = el('div', 'ne-share-teams');
      const draw = () => {
        list.textContent = '';
        const q = state.search.trim().toLowerCase();
        for (const team of state.teams) {
          if (q && !String(team.name || '').toLowerCase().includes(q)) continue;
          const tid = String(team.id);
          const set = state.ticks.get(tid) || new Set();
          state.ticks.set(tid, set);
          const card = el('div', 'ne-share-team');
          card.dataset.team = tid;
          const top = el('div', 'ne-share-team-head');
          top.appendChild(el('b', '', team.name || ''));
          for (const [act, key] of [['all', 'note_editor.share.all'], ['none', 'note_editor.share.none'], ['invert', 'note_editor.share.invert']]) {
            const b = el('button', 'ne-link-btn', t(key));
            b.type = 'button';
            b.dataset.act = act;
            b.addEventListener('click', () => {
              for (const m of team.members || []) {
                const id = memberId(m);
                if (act === 'all' || (act === 'invert' && !set.has(id))) set.add(id); else set.delete(id);
              }
              draw();
            });
            top.appendChild(b);
          }
          card.appendChild(top);
          for (const m of team.members || []) {
            const id = memberId(m);
            const row = el('label', 'ne-share-member');
            const box = el('input');
            box.type = 'checkbox';
            box.checked = set.has(id);
            box.dataset.member = id;
            box.addEventListener('change', () => { if (box.checked) set.add(id); else set.delete(id); });
            row.append(box, el('span', '', m.nickname || m.name || m.username || id));
            card.appendChild(row);
          }
          list.appendChild(card);
        }
      };
      search.addEventListener('input', () => { state.search = search.value; draw(); });
      draw();
      const foot = el('div', 'ne-share-foot');
      const toggle = el('label', 'ne-share-notify');
      const nb = el('input');
      nb.type = 'checkbox';
      nb.id = 'ne-share-notify';
      nb.checked = state.notify;
      nb.addEventListener('change', () => { state.notify = nb.checked; });
      toggle.append(nb, el('span', '', t('note_editor.share.notify')));
      const ok = el('button', 'ne-btn ne-primary', t('note_editor.share.confirm'));
      ok.type = 'button';
      ok.id = 'ne-share-confirm';
      ok.addEventListener('click', () => confirmTeams(ok));
      foot.append(toggle, ok);
      body.append(search, list, foot);
    };

    const confirmTeams = async (button) => {
      const note = app.note;
      const plan = planTeamShares(state.teams, state.existing, state.ticks);
      if (!plan.shares.length && !plan.revokes.length) {
        app.toast(t('note_editor.share.nothing'));
        return false;
      }
      if (button) button.disabled = true;
      const notifyOn = state.notify;
      try {
        await Promise.all([
          ...plan.shares.map((s) => window.API.request('POST', `/api/notes/${enc(note.id)}/team-share`, Object.assign({}, s, { notify: notifyOn }))),
          ...plan.revokes.map((id) => window.API.request('POST', `/api/notes/team-shares/${enc(id)}/revoke`)),
        ]);
      } catch (e) {
        if (button) button.disabled = false;
        app.toastError(errText(e));
        return false;
      }
      const members = plan.shares.reduce((n, s) => n + s.member_user_ids.length, 0);
      app.toast(shareToast({ teams: plan.shares.length, members, revokes: plan.revokes.length, notify: notifyOn }));
      notify(note.id, 'updated');
      await loadTeams();
      state.closeTimer = window.setTimeout(close, CLOSE_AFTER_MS);
      return true;
    };

    // ---- long image tab ----
    const previewCard = () => {
      const note = app.note;
      const card = el('div', 'ne-long');
      card.id = 'ne-long-card';
      const who = app.profile ? (app.profile.nickname || app.profile.username || '') : '';
      const head = el('div', 'ne-long-head');
      head.append(el('span', 'ne-long-avatar', (who || '·').slice(0, 1)), el('span', 'ne-long-who', who), el('span', 'ne-long-from', t('note_editor.share.from')));
      card.appendChild(head);
      card.appendChild(el('div', 'ne-long-time', new Date().toLocaleString()));
      card.appendChild(el('h2', 'ne-long-title', note.title || t('note_editor.title_placeholder')));
      if (note.updated_at) card.appendChild(el('div', 'ne-long-meta', `${t('note_editor.updated')} ${new Date(note.updated_at).toLocaleString()}`));
      const text = (document.getElementById('ne-content').innerText || document.getElementById('ne-content').textContent || '').slice(0, 4000);
      card.appendChild(el('div', 'ne-long-body', text));
      for (const [id, key] of [['ne-files', 'note_editor.files'], ['ne-audio', 'note_editor.recordings']]) {
        const names = [...document.querySelectorAll(`#${id} figure.ne-att-card`)].map((c) => (c.querySelector('.ne-att-name') || c).textContent.trim());
        if (!names.length) continue;
        const sec = el('div', 'ne-long-sec');
        sec.appendChild(el('b', '', t(key)));
        for (const name of names) sec.appendChild(el('div', '', name));
        card.appendChild(sec);
      }
      const foot = el('div', 'ne-long-foot');
      const words = el('div', 'ne-long-words');
      words.append(el('b', '', t('note_editor.share.brand')), el('span', '', t('note_editor.share.slogan')));
      foot.appendChild(words);
      const qr = window.NoteLongImage.qrSvg();
      if (qr) {
        const box = el('div', 'ne-long-qrbox');
        box.append(qr, el('span', 'ne-long-qr-caption', t('note_editor.share.qr_caption')));
        foot.appendChild(box);
      }
      card.appendChild(foot);
      return card;
    };

    const renderImageTab = (body) => {
      body.appendChild(previewCard());
      const row = el('div', 'ne-share-foot');
      for (const [id, key, fn] of [['ne-long-copy', 'note_editor.share.copy_image', copyImage], ['ne-long-save', 'note_editor.share.save_image', saveImage]]) {
        const b = el('button', 'ne-btn ne-primary', t(key));
        b.type = 'button';
        b.id = id;
        b.addEventListener('click', fn);
        row.appendChild(b);
      }
      body.appendChild(row);
    };
    const setRendering = (on) => {
      state.rendering = on;
      for (const id of ['ne-long-copy', 'ne-long-save']) {
        const b = document.getElementById(id);
        if (b) b.disabled = on;
      }
    };
    const render = async () => window.NoteLongImage.render(app, { width: CANVAS_W, pad: PAD, scaleOf: longImageScale });
    const copyImage = async () => {
      if (state.rendering) return;
      setRendering(true);
      try {
        const blob = await render();
        await navigator.clipboard.write([new window.ClipboardItem({ 'image/png': blob })]);
        app.toast(t('note_editor.share.image_copied'));
      } catch (_) {
        const plain = (document.getElementById('ne-content').innerText || '').trim();
        try {
          await navigator.clipboard.writeText(`${app.note.title || ''}\n\n${plain}`);
          app.toast(t('note_editor.share.text_instead'));
        } catch (e) { app.toastError(errText(e)); }
      } finally { setRendering(false); }
    };
    const saveImage = async () => {
      if (state.rendering) return;
      setRendering(true);
      try {
        const blob = await render();
        const name = `${app.note.title || 'note'}-${Date.now()}.png`;
        if (typeof window.showSaveFilePicker === 'function') {
          const handle = await window.showSaveFilePicker({ suggestedName: name, types: [{ accept: { 'image/png': ['.png'] } }] });
          const w = await handle.createWritable();
          await w.write(blob);
          await w.close();
        } else {
          const a = document.createElement('a');
          a.href = URL.createObjectURL(blob);
          a.download = name;
          document.body.appendChild(a);
          a.click();
          a.remove();
          window.setTimeout(() => URL.revokeObjectURL(a.href), 60000);
        }
      } catch (e) {
        if (!(e && e.name === 'AbortError')) app.toastError(t('note_editor.share.render_failed', { reason: errText(e) }));
      } finally { setRendering(false); }
    };

    // ---- public link tab ----
    const loadLink = async () => {
      const note = app.note;
      try {
        state.link = activeLink(listOf(await window.API.request('GET', `/api/notes/${enc(note.id)}/shares`)));
      } catch (e) {
        app.toastError(errText(e));
        state.link = null;
      }
      const v = validities(app.quota);
      if (!v.list.includes(state.days)) state.days = v.preferred;
      renderLink();
    };

    const renderLink = () => {
      const body = state.panel && state.panel.querySelector('#ne-share-body');
      if (!body || state.tab !== 'link') return;
      body.textContent = '';
      const sw = el('label', 'ne-share-switch');
      const box = el('input');
      box.type = 'checkbox';
      box.id = 'ne-link-switch';
      box.checked = !!state.link;
      box.addEventListener('change', () => (box.checked ? createLink(box) : revokeLink(box)));
      sw.append(box, el('span', '', t('note_editor.share.link_switch')));
      body.appendChild(sw);
      if (!state.link) return;
      const v = validities(app.quota);
      const days = el('div', 'ne-share-days');
      for (const d of v.list) {
        const b = el('button', d === state.days ? 'ne-chip-btn active' : 'ne-chip-btn', d === 0 ? t('note_editor.share.permanent') : t('note_editor.share.days', { n: d }));
        b.type = 'button';
        b.dataset.days = String(d);
        b.addEventListener('click', () => { if (d !== state.days) { state.days = d; createLink(null); } });
        days.appendChild(b);
      }
      const url = el('input', 'ne-share-url');
      url.id = 'ne-link-url';
      url.readOnly = true;
      url.value = linkOf(state.link.token);
      const row = el('div', 'ne-share-foot');
      const copy = el('button', 'ne-btn', t('note_editor.share.copy_link'));
      copy.type = 'button';
      copy.id = 'ne-link-copy';
      copy.addEventListener('click', () => copyLink(url));
      const openBtn = el('button', 'ne-btn', t('note_editor.share.open_link'));
      openBtn.type = 'button';
      openBtn.id = 'ne-link-open';
      openBtn.addEventListener('click', () => openLink(url.value));
      row.append(copy, openBtn);
      body.append(el('div', 'ne-rail-label', t('note_editor.share.validity')), days, url, row);
    };

    const createLink = async (box) => {
      const note = app.note;
      try {
        const share = await window.API.request('POST', `/api/notes/${enc(note.id)}/share`, { scope: 'public_web', expires_days: state.days });
        state.link = share && share.token ? share : state.link;
        app.toast(t('note_editor.share.link_created'));
      } catch (e) {
        if (box) box.checked = !!state.link;
        app.toastError(errText(e));
      }
      renderLink();
    };
    const revokeLink = async (box) => {
      try {
        await window.API.request('POST', `/api/notes/shares/${enc(state.link.id)}/revoke`);
        state.link = null;
        app.toast(t('note_editor.share.link_stopped'));
      } catch (_) {
        box.checked = true;
        app.toastError(t('note_editor.share.stop_failed'));
      }
      renderLink();
    };
    const copyLink = async (input) => {
      try {
        await navigator.clipboard.writeText(input.value);
        app.toast(t('note_editor.share.link_copied'));
        return;
      } catch (_) { /* the selection fallback below */ }
      input.select();
      let ok = false;
      try { ok = document.execCommand('copy'); } catch (_) { ok = false; }
      if (ok) app.toast(t('note_editor.share.link_copied')); else app.toastError(t('note_editor.share.copy_failed'));
    };
    const openLink = async (url) => {
      try {
        await window.PageKit.invoke('open_external_url', { url });
      } catch (_) {
        const w = window.open(url, '_blank', 'noopener');
        if (!w) app.toastError(t('note_editor.share.open_failed'));
      }
    };

    const bind = () => {
      document.getElementById('ne-share-btn').addEventListener('click', open);
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && state.panel) close(); });
    };

    return { bind, open, close, showTab, confirmTeams, state };
  };

  window.NoteShare = { make, initialTicks, planTeamShares, shareToast, longImageScale, validities, activeLink };
})();
