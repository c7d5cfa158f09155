/* DispatchCardData and the dispatch cards (preview, pick, assignee choice),
 * and the anniversary card of the assistant's answers. */
(() => {
  'use strict';
  const C = window.ChatCards;
  const U = window.ChatUtil;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const { el, button, shell, setStatus, done } = C;

  const name = (m) => {
    for (const k of ['remark_name', 'nickname', 'name', 'username', 'email']) if (m && m[k]) return String(m[k]);
    return m && m.user_id !== undefined ? String(m.user_id) : '';
  };
  const keyOf = (teamId, userId) => `${teamId}:${userId}`;

  // Both answer shapes as one: assignees, teams with members, title, start and mode.
  const normalise = (data, caches) => {
    const d = data || {};
    const c = caches || {};
    const seen = new Set();
    const assignees = [];
    for (const a of Array.isArray(d.assignees) ? d.assignees : []) {
      if (!a || a.team_id === undefined || a.user_id === undefined || a.team_id === null || a.user_id === null) continue;
      const k = keyOf(a.team_id, a.user_id);
      if (seen.has(k)) continue;
      seen.add(k);
      assignees.push({ user_id: String(a.user_id), team_id: String(a.team_id), name: name(a) });
    }
    let teams = Array.isArray(d.teams) ? d.teams : (c.teams || []).map((tm) => ({ team_id: tm.id, team_name: tm.name, members: (c.membersOf && c.membersOf(tm.id)) || [] }));
    teams = teams.map((tm) => {
      const tid = String(tm.team_id !== undefined ? tm.team_id : tm.id);
      const mseen = new Set();
      const members = [];
      for (const m of tm.members || []) {
        const uid = String(m.user_id);
        if (mseen.has(uid)) continue;
        mseen.add(uid);
        members.push({ user_id: uid, name: name(m), preselected: !!m.preselected || seen.has(keyOf(tid, uid)) });
      }
      return { team_id: tid, team_name: tm.team_name || tm.name || '', members };
    });
    for (const a of assignees) {
      let team = teams.find((tm) => tm.team_id === a.team_id);
      if (!team) {
        const cached = (c.teams || []).find((tm) => String(tm.id) === a.team_id);
        team = { team_id: a.team_id, team_name: cached ? cached.name : '', members: [] };
        teams.push(team);
      }
      if (!team.members.some((m) => m.user_id === a.user_id)) team.members.push({ user_id: a.user_id, name: a.name, preselected: true });
    }
    const selected = d.ui_team_id !== undefined && d.ui_team_id !== null ? String(d.ui_team_id)
      : assignees[0] ? assignees[0].team_id : teams[0] ? teams[0].team_id : null;
    const mode = d.mode || d.card_mode || (d.dispatch_preview ? 'preview' : 'pick');
    return { assignees, teams, selectedTeam: selected, title: d.title || d.task || '', start: d.start_time || d.time_iso || '', mode };
  };

  const TIME_WORDS = [
    /(今天|明天|后天|大后天|昨天|今晚|明晚|明早|今早)/g,
    /(早上|上午|中午|下午|傍晚|晚上|凌晨|夜里)/g,
    /(下?(个)?(周|星期|礼拜)[一二三四五六日天])/g,
    /\d{1,2}[:：]\d{2}/g,
    /([0-9一二三四五六七八九十两]+点(半|[0-9一二三四五六七八九十]+分?)?)/g,
    /([0-9一二三四五六七八九十两半]+(分钟|个?小时|天)(后|以后|之后))/g,
    /(午饭|晚饭|早饭|饭后|睡前|下班(前|后)?)/g,
  ];
  // The task without its words of time, used only when a time was recognised.
  const stripTimeWords = (text) => {
    let s = String(text || '');
    for (const re of TIME_WORDS) s = s.replace(re, '');
    return s.replace(/^[\s,，、]+|[\s,，、]+$/g, '').replace(/\s{2,}/g, ' ');
  };

  const dayText = (iso) => {
    const d = new Date(iso);
    if (!iso || isNaN(d)) return t('chat.dispatch.no_time');
    const today = new Date();
    const diff = Math.round((new Date(d.getFullYear(), d.getMonth(), d.getDate()) - new Date(today.getFullYear(), today.getMonth(), today.getDate())) / 86400000);
    if (diff === 0) return t('chat.dispatch.today') + ' ' + U.hm(d);
    if (diff === 1) return t('chat.dispatch.tomorrow') + ' ' + U.hm(d);
    return t('chat.dispatch.month_day', { m: d.getMonth() + 1, d: d.getDate() }) + ' ' + U.hm(d);
  };

  const confirmDispatch = async (card, body, count) => {
    setStatus(card, 'submitting');
    done(card, t('chat.dispatch.sending'));
    try {
      const res = await window.API.confirmDispatch(body);
      setStatus(card, 'consumed');
      done(card, t('chat.dispatch.sent', { n: (res && res.count) || count }));
    } catch (e) {
      setStatus(card, 'idle');
      done(card, t('chat.dispatch.failed') + (window.PageKit.errorText(e) || ''));
    }
  };

  const caches = () => (window.ChatMentions ? window.ChatMentions.caches() : {});

  // The pick card: people (a picker with a team drop-down), task, time (date then time wheel) and team.
  const dispatchPick = (answer) => {
    const a = answer || {};
    const d = a.data || {};
    const n = normalise(d, caches());
    const card = shell('dispatch-card pick');
    const chosen = new Set(n.teams.flatMap((tm) => tm.members.filter((m) => m.preselected).map((m) => keyOf(tm.team_id, m.user_id))));
    let team = n.selectedTeam;
    const chosenPeople = () => {
      const out = [];
      for (const tm of n.teams) for (const m of tm.members) if (chosen.has(keyOf(tm.team_id, m.user_id))) out.push({ user_id: m.user_id, name: m.name, team_id: tm.team_id });
      return out;
    };
    const row = (label, body) => {
      const r = el('div', 'dispatch-field');
      r.append(el('span', 'card-label', t(label)), body);
      card.appendChild(r);
      return r;
    };
    const who = button('chip dispatch-who');
    const drawWho = () => {
      const people = chosenPeople();
      who.textContent = people.length ? people.map((p) => p.name).join('、') : t('chat.dispatch.pick_people');
      who.classList.toggle('empty', !people.length);
    };
    row('chat.dispatch.to', who);
    const picker = el('div', 'dispatch-picker');
    picker.hidden = true;
    const drawPicker = () => {
      picker.textContent = '';
      if (n.teams.length > 1) {
        const sel = el('select', 'dispatch-team');
        for (const tm of n.teams) { const o = el('option', '', tm.team_name || tm.team_id); o.value = tm.team_id; sel.appendChild(o); }
        sel.value = team;
        sel.addEventListener('change', () => { team = sel.value; drawPicker(); drawTeam(); });
        picker.appendChild(sel);
      }
      const tm = n.teams.find((x) => x.team_id === team) || n.teams[0];
      for (const m of (tm && tm.members) || []) {
        const k = keyOf(tm.team_id, m.user_id);
        const b = button('chip', m.name, () => { if (chosen.has(k)) chosen.delete(k); else chosen.add(k); b.classList.toggle('chosen', chosen.has(k)); drawWho(); });
        b.classList.toggle('chosen', chosen.has(k));
        picker.appendChild(b);
      }
      picker.appendChild(button('card-btn', t('chat.dispatch.pick_done'), () => { picker.hidden = true; }));
    };
    who.addEventListener('click', () => { picker.hidden = !picker.hidden; if (!picker.hidden) drawPicker(); });
    card.appendChild(picker);
    const task = el('input', 'dispatch-task');
    task.placeholder = t('chat.dispatch.task_empty');
    task.value = n.start ? stripTimeWords(n.title) : n.title;
    row('chat.dispatch.task', task);
    const when = { date: '', time: '' };
    const m = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})/.exec(String(n.start || ''));
    if (m) { when.date = m[1]; when.time = m[2]; }
    const whenChip = button('chip dispatch-when');
    const drawWhen = () => { whenChip.textContent = when.date ? `${when.date} ${when.time}` : t('chat.dispatch.no_time'); };
    whenChip.addEventListener('click', () => {
      C.pickWith(whenChip, window.WheelDatePicker, when.date, (date) => {
        C.pickWith(whenChip, window.WheelTimePicker, when.time || U.hm(new Date()), (time) => {
          when.date = date;
          when.time = time;
          drawWhen();
        });
      });
    });
    row('chat.dispatch.time', whenChip);
    const teamText = el('span', 'card-desc');
    const drawTeam = () => { const tm = n.teams.find((x) => x.team_id === team); teamText.textContent = tm ? tm.team_name : ''; };
    row('chat.dispatch.team', teamText);
    const go = button('card-btn primary', t('chat.dispatch.confirm_pick'), () => {
      const people = chosenPeople();
      if (!people.length || !task.value.trim() || !when.date) return;
      const title = task.value.trim();
      const description = d.description && d.description !== (d.title || d.task) ? d.description : title;
      confirmDispatch(card, { title, description, start_time: `${when.date}T${when.time}`, remind_before: d.remind_before,
        priority: d.priority, assignees: people, chat_msg_id: d.chat_msg_id || null }, people.length);
    });
    card.appendChild(go);
    drawWho();
    drawWhen();
    drawTeam();
    return card;
  };

  const dispatchPreview = (answer, opts) => {
    const a = answer || {};
    const d = a.data || {};
    const n = normalise(d, caches());
    const warn = d.past_time_policy && d.past_time_policy.required;
    if (n.teams.some((tm) => tm.members.length) && !warn) return dispatchPick(answer);
    const card = shell('dispatch-card preview');
    const who = el('div', 'dispatch-people');
    n.assignees.forEach((p, i) => { const b = el('span', 'avatar c' + (i % 5), (p.name || '?').slice(0, 1)); b.title = p.name; who.appendChild(b); });
    card.appendChild(who);
    card.appendChild(el('div', 'card-title', n.title || t('chat.dispatch.untitled')));
    card.appendChild(el('div', 'card-desc', dayText(n.start)));
    card.appendChild(el('div', 'card-desc', n.teams.map((tm) => tm.team_name).filter(Boolean).join('、')));
    if (warn) card.appendChild(el('div', 'card-warn', t('chat.dispatch.past_warning')));
    const body = { title: n.title, assignees: n.assignees, chat_msg_id: d.chat_msg_id || null };
    const row = el('div', 'card-actions');
    row.append(
      button('card-btn', t('common.cancel'), () => {
        setStatus(card, 'consumed');
        done(card, t('chat.dispatch.cancelled'));
        window.API.cancelDispatch(body).catch(() => {});
      }),
      button('card-btn', t('chat.dispatch.adjust'), () => {
        setStatus(card, 'consumed');
        const src = String((opts && opts.sourceText) || '').replace(/^(@\S+\s*)+/, '');
        app().composer.clear();
        if (window.ChatMentions) n.assignees.forEach((p) => window.ChatMentions.insertChip(p));
        app().composer.insertText(src);
        done(card, t('chat.dispatch.adjusted'));
      }),
      button('card-btn primary', t('common.confirm'), () => confirmDispatch(card, Object.assign({ description: n.title,
        start_time: n.start, remind_before: d.remind_before, priority: d.priority }, body), n.assignees.length)));
    card.appendChild(row);
    return card;
  };

  const dispatchClarify = (answer) => {
    const d = (answer && answer.data) || {};
    const card = shell('dispatch-card clarify');
    for (const p of Array.isArray(d.candidates) ? d.candidates : []) {
      const b = button('chip', name(p) + (p.team_name ? ' · ' + p.team_name : ''));
      b.addEventListener('click', () => C.submit(card, 'DISPATCH_CLARIFY_REPLY:' + JSON.stringify({ picked: { user_id: p.user_id,
        name: name(p), team_id: p.team_id, team_name: p.team_name } }), b));
      card.appendChild(b);
    }
    return card;
  };

  // ---- anniversary ------------------------------------------------------------------------------
  // The answer's anniversary as a view of the shared templates: the service's own day count and
  // dates, blue when no colour is given.
  const annivView = (d) => {
    const T = window.AnnivTemplates;
    const [c1, c2] = T.colors(d.color && T.CMAP[d.color] ? d.color : 'blue');
    const lunar = d.is_lunar === true || Number(d.is_lunar) === 1;
    const yearly = typeof d.recurrence === 'string' ? d.recurrence === 'yearly' : d.repeat_yearly !== false;
    const next = String(d.next_occurrence || '');
    let date = String(d.target_date || d.date || next);
    if (lunar) date = window.ChatApp.lang() === 'en-US' ? [t('chat.anniv.lunar'), next].filter(Boolean).join(' · ') : String(d.lunar_date || next);
    const days = d.days_left === null || d.days_left === undefined || d.days_left === '' || !Number.isFinite(Number(d.days_left))
      ? null : Number(d.days_left);
    return { title: String(d.title || ''), meta: [t(yearly ? 'chat.anniv.yearly' : 'chat.anniv.once'), date].filter(Boolean).join(' · '),
      date, icon: String(d.icon || '✦'), note: String(d.note || ''), c1, c2, days };
  };

  const anniversary = (data) => {
    const d = Object.assign({}, data || {});
    const T = window.AnnivTemplates;
    T.injectStyle();
    const card = shell('anniv-card');
    let tpl = T.templateOf(d.template);
    card.appendChild(el('div', 'card-title', '✓ ' + t('chat.anniv.added')));
    const preview = el('div', 'anniv-preview');
    const dots = el('div', 'anniv-dots');
    T.TEMPLATES.forEach((id) => { const dot = el('span', 'dot'); dot.dataset.template = id; dot.title = t(T.LABEL_KEYS[id]); dots.appendChild(dot); });
    // The templates escape every text they put into their markup.
    const draw = () => {
      preview.dataset.template = tpl;
      preview.innerHTML = T.render(tpl, annivView(d));
      dots.querySelectorAll('.dot').forEach((x) => x.classList.toggle('on', x.dataset.template === tpl));
      requestAnimationFrame(fit);
    };
    // A template wider than a narrow card (the day widget's tab) is scaled down to it.
    const fit = () => {
      const drawn = preview.firstElementChild;
      if (!drawn) return;
      drawn.style.zoom = '';
      const room = preview.clientWidth;
      if (room > 0 && drawn.offsetWidth > room) drawn.style.zoom = String(Math.floor((room / drawn.offsetWidth) * 100) / 100);
    };
    card.append(preview, dots);
    const put = (body) => window.API.request('PUT', '/api/anniversaries/' + encodeURIComponent(d.anniv_id), body);
    const row = el('div', 'card-actions');
    row.append(
      button('card-btn', t('chat.anniv.lunar_toggle'), async () => {
        try {
          const lunar = d.is_lunar === true || Number(d.is_lunar) === 1;
          const res = (await put({ is_lunar: lunar ? 0 : 1 })) || {};
          d.is_lunar = lunar ? 0 : 1;
          for (const k of ['days_left', 'next_occurrence', 'lunar_date']) if (res[k] !== undefined) d[k] = res[k];
          draw();
        } catch (e) { app().toast(window.PageKit.errorText(e) || t('chat.error_unknown')); }
      }),
      button('card-btn', t('chat.anniv.switch'), async () => {
        const before = tpl;
        tpl = T.TEMPLATES[(T.TEMPLATES.indexOf(tpl) + 1) % T.TEMPLATES.length];
        draw();
        try { await put({ template: tpl }); } catch (_) { tpl = before; draw(); app().toast(t('chat.anniv.switch_failed')); }
      }),
      button('card-btn', t('chat.anniv.undo'), async () => {
        try {
          await window.API.request('DELETE', '/api/anniversaries/' + encodeURIComponent(d.anniv_id));
          setStatus(card, 'consumed');
          done(card, t('chat.anniv.undone'));
        } catch (e) { app().toast(window.PageKit.errorText(e) || t('chat.error_unknown')); }
      }));
    card.appendChild(row);
    draw();
    return card;
  };

  window.DispatchCardData = Object.freeze({ normalise, stripTimeWords, displayName: name });
  window.ChatCards = Object.assign(window.ChatCards, { dispatchPick, dispatchPreview, dispatchClarify, anniversary, annivView });
})();
