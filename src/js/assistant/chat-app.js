/* ChatApp: the assistant conversation. The composer, sending, routing the
 * answers into bubbles and cards, the remaining-calls tag, welcome texts,
 * feedback, clearing and the long-conversation trim. Cards live in
 * chat-cards.js, attachments in chat-attach.js. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const U = window.ChatUtil;
  const MAX_ELEMENTS = 120;
  const CLIENT_ID = 'norlet-desktop';
  const TIPS = ['meeting', 'list_today', 'update_first', 'dispatch'];
  const QUOTA_KINDS = ['gift_calls', 'gift_expired', 'paid_token', 'feature_limit'];
  const $ = (id) => document.getElementById(id);
  const t = (key, vars) => window.I18n.t(key, vars);
  const lang = () => (window.I18n.get() === 'en-US' ? 'en-US' : 'zh-CN');

  const state = { sessionId: null, isProcessing: false, lastAnswerId: null, welcomeSeq: 0, trimNoticeShown: false };
  let composer = null;
  let mode = 'window';

  // ---- messages -------------------------------------------------------------
  const list = () => $('messages');

  const scrollDown = () => { const l = list(); if (l) l.scrollTop = l.scrollHeight; };

  const append = (el) => {
    list().appendChild(el);
    scrollDown();
    return el;
  };

  const timeEl = () => {
    const s = document.createElement('div');
    s.className = 'msg-time';
    s.textContent = U.timeLine(new Date(), lang());
    return s;
  };

  const userBubble = (text, mentions, thumbUrl) => {
    const row = document.createElement('div');
    row.className = 'msg user';
    const b = document.createElement('div');
    b.className = 'bubble';
    if (thumbUrl) {
      const img = document.createElement('img');
      img.className = 'msg-thumb';
      img.src = thumbUrl;
      img.dataset.objectUrl = thumbUrl;
      b.appendChild(img);
    }
    // Mentions show as pills; every text is set as text.
    let rest = String(text || '');
    for (const m of mentions || []) {
      const tag = '@' + m.name;
      const i = rest.indexOf(tag);
      if (i < 0) continue;
      if (i > 0) b.appendChild(document.createTextNode(rest.slice(0, i)));
      const pill = document.createElement('span');
      pill.className = 'mention-pill';
      pill.textContent = tag;
      b.appendChild(pill);
      rest = rest.slice(i + tag.length);
    }
    if (rest) b.appendChild(document.createTextNode(rest));
    b.dataset.text = text || '';
    row.appendChild(b);
    row.appendChild(timeEl());
    return append(row);
  };

  const feedbackButton = (bubble, ctx) => {
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'msg-feedback';
    btn.textContent = t('chat.feedback.button');
    btn.addEventListener('click', async () => {
      if (btn.disabled) return;
      btn.disabled = true;
      try {
        const res = await window.API.request('POST', '/api/chat/feedback', feedbackPayload(bubble, ctx));
        if (res && res.success) {
          btn.textContent = t('chat.feedback.done');
          toast(t('chat.feedback.toast'));
          return;
        }
        throw new Error('not taken');
      } catch (_) {
        btn.textContent = t('chat.feedback.failed');
        btn.disabled = false;
      }
    });
    return btn;
  };

  // The bad-answer report: the nearest earlier user text, this text and the answer's shape.
  const feedbackPayload = (bubble, ctx) => {
    const c = ctx || {};
    let userInput = '';
    const rows = [...list().querySelectorAll('.msg')];
    const mine = rows.indexOf(bubble.closest('.msg'));
    for (let i = mine - 1; i >= 0; i--) {
      if (rows[i].classList.contains('user')) { userInput = rows[i].querySelector('.bubble').dataset.text || ''; break; }
    }
    const data = c.data && typeof c.data === 'object' && Object.keys(c.data).length ? c.data : null;
    return {
      chat_msg_id: c.msgId === undefined ? null : c.msgId,
      session_id: state.sessionId,
      user_input: userInput,
      ai_response: bubble.dataset.text || '',
      tools_called: c.actionType ? [c.actionType] : null,
      side_effects: data,
      user_note: null,
      client: CLIENT_ID,
    };
  };

  // An assistant text bubble; `ctx` carries the answer it came from (feedback).
  const botBubble = (text, ctx) => {
    const row = document.createElement('div');
    row.className = 'msg bot';
    const b = document.createElement('div');
    b.className = 'bubble';
    b.textContent = text;
    b.dataset.text = text;
    row.appendChild(b);
    const foot = document.createElement('div');
    foot.className = 'msg-foot';
    foot.appendChild(timeEl());
    if (ctx !== false) foot.appendChild(feedbackButton(b, ctx));
    row.appendChild(foot);
    return append(row);
  };

  const cardRow = (card) => {
    const row = document.createElement('div');
    row.className = 'msg bot card-row';
    row.appendChild(card);
    return append(row);
  };

  const typingRow = () => {
    const row = document.createElement('div');
    row.className = 'msg bot typing';
    row.textContent = t('chat.typing');
    return append(row);
  };

  // ---- the long-conversation trim ---------------------------------------------
  const keeps = (el) => el.id === 'welcome' || el.classList.contains('typing') || el.classList.contains('trim-notice') ||
    !!el.querySelector('[data-card-status="submitting"]');

  const releaseUrls = (el) => {
    for (const img of el.querySelectorAll('img[data-object-url]')) {
      const url = img.dataset.objectUrl;
      if (url && url !== window.__chatViewerUrl) { try { URL.revokeObjectURL(url); } catch (_) { /* not ours */ } }
    }
  };

  const trim = () => {
    const l = list();
    if (!l) return;
    // The welcome block and the notice are not messages.
    const items = [...l.children].filter((el) => el.id !== 'welcome' && !el.classList.contains('trim-notice'));
    let excess = items.length - MAX_ELEMENTS;
    if (excess <= 0) return;
    for (const el of items) {
      if (excess <= 0) break;
      if (keeps(el)) continue;
      releaseUrls(el);
      el.remove();
      excess--;
    }
    if (!state.trimNoticeShown) {
      state.trimNoticeShown = true;
      const n = document.createElement('div');
      n.className = 'trim-notice';
      n.textContent = t('chat.trim_notice');
      const w = $('welcome');
      if (w && w.nextSibling) l.insertBefore(n, w.nextSibling); else l.appendChild(n);
    }
  };

  const watchList = () => {
    let queued = false;
    const obs = new MutationObserver(() => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => { queued = false; trim(); });
    });
    obs.observe(list(), { childList: true });
  };

  // ---- toasts and notices -----------------------------------------------------
  const toast = (text) => {
    try { if (window.ZToast) { window.ZToast.show(text); return; } } catch (_) { /* no toast module */ }
    const el = document.createElement('div');
    el.className = 'chat-toast';
    el.textContent = text;
    document.body.appendChild(el);
    setTimeout(() => el.remove(), 2000);
  };

  const showLimitNotice = (ms) => {
    const n = $('composerNotice');
    if (!n) return;
    n.textContent = t('chat.composer.limit');
    n.hidden = false;
    clearTimeout(showLimitNotice.timer);
    showLimitNotice.timer = setTimeout(() => { n.hidden = true; }, ms);
  };

  // ---- sending ----------------------------------------------------------------
  const refreshSend = () => {
    const btn = $('sendBtn');
    if (!btn) return;
    const pending = window.ChatAttach && window.ChatAttach.pending();
    btn.disabled = state.isProcessing || (composer.isEmpty() && !pending);
  };

  const setProcessing = (on) => { state.isProcessing = on; refreshSend(); };

  // Sends one message and shows what comes back; card modules use it too.
  const ask = async (message, mentions, opts) => {
    const o = opts || {};
    const typing = typingRow();
    setProcessing(true);
    try {
      const res = await window.API.sendChatMessage(message, state.sessionId, null, mentions || []);
      if (res && res.session_id) state.sessionId = res.session_id;
      typing.remove();
      return res || {};
    } catch (e) {
      typing.remove();
      if (o.quiet) throw e;
      botBubble(t('chat.error_prefix') + ': ' + (window.PageKit.errorText(e) || t('chat.error_unknown')), false);
      return null;
    } finally {
      setProcessing(false);
      refreshUsage();
    }
  };

  const send = async () => {
    if (state.isProcessing) return;
    const text = composer.text();
    const mentions = composer.mentions();
    if (window.ChatAttach && window.ChatAttach.pending()) {
      composer.clear();
      window.ChatAttach.sendPending(text);
      return;
    }
    if (!text.trim()) return;
    if (U && [...text].length > window.ChatComposer.MAX) {
      userBubble(text, mentions);
      botBubble(t('chat.send.too_long'), false);
      return;
    }
    if (window.SensitiveFilter && window.SensitiveFilter.contains(text)) {
      userBubble(text, mentions);
      botBubble(t('chat.send.sensitive'), false);
      return;
    }
    userBubble(text, mentions);
    composer.clear();
    const res = await ask(text, mentions);
    if (res) showAnswer(res, { sourceText: text, mentions });
  };

  // Shows an answer of the service; `opts` tells a card's own answers and the text that asked.
  const showAnswer = (res, opts) => {
    const routed = window.ChatRouting.route(res);
    const a = routed.answer;
    const ctx = { msgId: a.data.assistant_message_id || a.chat_msg_id || a.message_id, actionType: a.action_type, data: a.data };
    state.lastAnswerId = ctx.msgId === undefined ? null : ctx.msgId;
    const cards = window.ChatCards;
    const msg = a.message || '';
    const o = Object.assign({ answer: a, ctx }, opts || {});
    switch (routed.kind) {
      case 'quota': cardRow(cards.quota(QUOTA_KINDS.includes(a.data.quota_kind) ? a.data.quota_kind : 'gift_calls', msg)); break;
      case 'topic': if (msg) botBubble(msg, ctx); cardRow(cards.topic(a.data.topic_card, o)); break;
      case 'task_list': cardRow(cards.taskList(a.data.task_list_card, o)); break;
      case 'choice': cardRow(cards.choice(a.data.choice_card, o)); break;
      case 'reply_options': if (msg) botBubble(msg, ctx); cardRow(cards.replyChips(a.data.reply_options, o)); break;
      case 'delete': botBubble(msg || t('chat.delete.need_confirm'), ctx); cardRow(cards.deleteCard(a.data, o)); break;
      case 'dispatch_preview': botBubble(msg || t('chat.dispatch.preview_default'), ctx); cardRow(cards.dispatchPreview(a, o)); break;
      case 'dispatch_pick': if (msg) botBubble(msg, ctx); cardRow(cards.dispatchPick(a, o)); break;
      case 'dispatch_clarify': if (msg) botBubble(msg, ctx); cardRow(cards.dispatchClarify(a, o)); break;
      case 'dispatch_error': botBubble('⚠️ ' + (msg || t('chat.dispatch.error_default')), ctx); break;
      case 'clarify': if (msg) botBubble(msg, ctx); cardRow(cards.clarify(a.data.clarify, o)); break;
      case 'anniversary': cardRow(cards.anniversary(a.data, o)); break;
      case 'past_time': botBubble(msg || t('chat.no_result'), ctx); cardRow(cards.pastTime(a.data, o)); break;
      default: botBubble(msg || t('chat.no_result'), ctx);
    }
    teamAction(a.data.team_action_result);
    return routed;
  };

  const teamAction = async (result) => {
    if (!window.ChatRouting.refreshesTeams(result)) return;
    if (result.action === 'create' && window.ChatMentions) window.ChatMentions.forgetTeams();
    if (!kit.hasBridge()) {
      window.dispatchEvent(new CustomEvent('team-action-refresh', { detail: result }));
      return;
    }
    try {
      await kit.host().event.emit('team-action-refresh', result);
    } catch (_) {
      toast(t('chat.team.action.refresh_failed'));
    }
  };

  // ---- remaining calls ----------------------------------------------------------
  const refreshUsage = async () => {
    const tag = $('quota-tip');
    if (!tag) return;
    let u;
    try { u = await window.API.getMyAiUsage(); } catch (_) { tag.hidden = true; return; }
    const v = U.usageTag(u);
    tag.hidden = v.hidden;
    if (v.hidden) return;
    tag.textContent = v.bonus > 0 ? t('chat.quota.count_bonus', { n: v.count, bonus: v.bonus }) : t('chat.quota.count', { n: v.count });
    tag.dataset.look = v.look;
    tag.title = v.tips.map(([k, vars]) => t(k, vars)).join('\n');
  };

  // ---- welcome texts ------------------------------------------------------------
  const renderWelcome = (payload) => {
    const p = payload || {};
    $('welcomeSubtitle').textContent = p.subtitle || t('chat.welcome.subtitle');
    $('welcomeLabel').textContent = p.suggestion_label || t('chat.welcome.label');
    const box = $('welcomeTips');
    box.textContent = '';
    const tips = Array.isArray(p.suggestions) && p.suggestions.length
      ? p.suggestions.map((s) => ({ label: String(s), text: String(s) }))
      : TIPS.map((n) => ({ label: t(`chat.tip.${n}.label`), text: t(`chat.tip.${n}.text`) }));
    for (const tip of tips) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'welcome-tip';
      b.textContent = tip.label;
      b.addEventListener('click', () => composer.fill(tip.text));
      box.appendChild(b);
    }
  };

  const refreshWelcome = async () => {
    const seq = ++state.welcomeSeq;
    const l = lang();
    const key = 'ai_welcome_v1_' + l;
    let cached = null;
    try { cached = JSON.parse(kit.storage.get(key) || 'null'); } catch (_) { cached = null; }
    renderWelcome(cached);
    let res;
    try { res = await window.API.getAiWelcomeSuggestions(l); } catch (_) { return; }
    if (seq !== state.welcomeSeq || l !== lang() || !res || typeof res !== 'object') return;
    kit.storage.set(key, JSON.stringify(res));
    renderWelcome(res);
  };

  // ---- clearing -----------------------------------------------------------------
  const resetConversation = () => {
    const l = list();
    for (const el of [...l.children]) if (el.id !== 'welcome') { releaseUrls(el); el.remove(); }
    state.sessionId = null;
    state.trimNoticeShown = false;
  };

  const clear = async () => {
    const yes = window.ZDialog
      ? await window.ZDialog.confirm({ title: t('chat.clear.title'), message: t('chat.clear.message'), danger: true,
        confirmText: t('chat.clear.confirm'), cancelText: t('common.cancel') })
      : true;
    if (!yes) return;
    if (state.sessionId) {
      try { await window.API.clearChatHistory(state.sessionId); } catch (_) { toast(t('chat.context.clear_failed')); return; }
    }
    resetConversation();
    if (window.ChatAttach) window.ChatAttach.reset();
    toast(t('chat.context.cleared'));
  };

  // ---- start ----------------------------------------------------------------------
  const setTitle = () => {
    document.title = t('home.ai_window_title');
    if (mode !== 'window' || !kit.hasBridge()) return;
    try {
      const p = kit.host().window.getCurrentWindow().setTitle(document.title);
      if (p && p.catch) p.catch(() => {});
    } catch (_) { /* refused: the document title stays */ }
  };

  const closeWindow = () => {
    if (!kit.hasBridge()) { window.close(); return; }
    kit.invoke('close_chat_window').catch(() => {});
  };

  const minimise = () => {
    try {
      const p = kit.host().window.getCurrentWindow().minimize();
      if (p && p.catch) p.catch(() => {});
    } catch (_) { /* no window interface */ }
  };

  const readSession = () => window.API.adoptHostSession();

  const bind = () => {
    composer = window.ChatComposer.create($('composer'), {
      onSend: send,
      onChange: () => { refreshSend(); if (window.ChatMentions) window.ChatMentions.update(); },
      onNotice: showLimitNotice,
      onImage: (f) => window.ChatAttach && window.ChatAttach.take(f),
      onKey: (e) => !!(window.ChatMentions && window.ChatMentions.key(e)),
    });
    $('sendBtn').addEventListener('click', send);
    $('clearBtn').addEventListener('click', clear);
    $('closeBtn').addEventListener('click', closeWindow);
    $('minBtn').addEventListener('click', minimise);
    $('inviteBtn').addEventListener('click', () => window.ChatInvite && window.ChatInvite.open());
    list().addEventListener('dblclick', (e) => {
      const b = e.target.closest && e.target.closest('.bubble');
      if (b && b.dataset.text) composer.fill(b.dataset.text);
    });
    list().addEventListener('contextmenu', (e) => {
      if (list().children.length <= 1) return;
      e.preventDefault();
      clear();
    });
  };

  const start = async () => {
    mode = window.ChatModes.detect(window.location.search);
    window.ChatModes.markMode(mode);
    window.ChatModes.borrowBridge(mode);
    window.ChatModes.applyTheme(mode, window.ChatModes.currentTheme(mode));
    if (mode !== 'panel') document.documentElement.setAttribute('data-chat-standalone', mode === 'window' ? '1' : '0');
    if (mode !== 'embedded') kit.listen('theme-changed', (e) => window.ChatModes.applyTheme(mode, kit.payloadOf(e)));
    if (mode === 'embedded') {
      window.ChatModes.installWidgetInput();
      window.ChatModes.installHeaderDrag(document.querySelector('.chat-header'));
    }
    bind();
    if (window.I18n.apply) window.I18n.apply(document);
    setTitle();
    window.addEventListener('i18n:changed', () => {
      setTitle();
      refreshWelcome();
      refreshUsage();
      if (window.ChatCatalog) window.ChatCatalog.load();
    });
    kit.storage.remove('chat_session_id');
    await readSession();
    resetConversation();
    watchList();
    refreshUsage();
    document.addEventListener('visibilitychange', () => { if (!document.hidden) refreshUsage(); });
    window.addEventListener('focus', () => refreshUsage());
    window.addEventListener('pagehide', () => {
      releaseUrls(list());
      if (window.ChatAttach) window.ChatAttach.reset();
    });
    refreshWelcome();
    if (window.ChatCatalog) window.ChatCatalog.load();
    setTimeout(() => composer.focus(), 200);
    refreshSend();
  };

  window.ChatApp = {
    state,
    get composer() { return composer; },
    get mode() { return mode; },
    t, lang, toast, append, cardRow, botBubble, userBubble, typingRow, ask, send, showAnswer, refreshUsage,
    refreshSend, setProcessing, feedbackPayload, trim, clear, resetConversation,
    _refreshWelcomeSuggestions: refreshWelcome,
  };
  kit.onReady(start);
})();
