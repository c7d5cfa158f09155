/* DetailAssistant: the owner's assistant bar on the task detail: history,
 * sample and quick chips, the "?" card, sends bound to the trusted context,
 * answers and choice cards (one submission per card). Replies and card
 * labels are shown as text. */
(() => {
  'use strict';

  const M = window.DetailModel;
  const t = (k, v) => window.I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const HISTORY_MAX = 12;
  const REAL = ['URGE_TEAM_TASK', 'REASSIGN_TEAM_TASK', 'DELAY_TEAM_TASK', 'SUMMARY_TEAM_TASK'];
  const RELOAD_REASONS = ['forbidden', 'invalid_state'];
  const CAPS_OPEN = ['urge', 'reassign', 'delay', 'summary', 'ask'];
  const CAPS_DONE = ['summary', 'ask'];

  let S = null;
  let hooks = null;
  let nameOf = null;
  let history = [];
  let sending = false;
  let cardSeq = 0;

  const h = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  };

  const push = (entry) => {
    history.push(entry);
    if (history.length > HISTORY_MAX) history = history.slice(-HISTORY_MAX);
    return entry;
  };
  const reasonOf = (answer) => {
    const data = (answer && answer.data) || {};
    return str(data.reason_code || answer.reason_code);
  };

  const CARD_STATUS = { submitting: 'chat.choice.td_submitting', consumed: 'chat.choice.td_consumed',
    superseded: 'chat.choice.td_superseded', expired: 'chat.choice.td_expired' };

  const renderCard = (entry) => {
    const card = entry.card;
    const box = h('div', `td-choice state-${entry.state}`);
    if (str(card.title)) box.appendChild(h('div', 'td-choice-title', str(card.title)));
    if (str(card.description)) box.appendChild(h('div', 'td-choice-desc', str(card.description)));
    const opts = h('div', 'td-choice-opts');
    for (const opt of M.cardOptions(card)) {
      const shown = M.labelShown(opt.label, (k) => window.I18n.has(k));
      const b = h('button', `td-choice-opt${opt.danger ? ' danger' : ''}`, shown ? str(opt.label).trim() : t('chat.choice.td_unavailable'));
      b.type = 'button';
      b.disabled = !shown || !!opt.disabled || entry.state !== 'idle';
      b.addEventListener('click', () => choose(entry, opt, shown));
      opts.appendChild(b);
    }
    box.appendChild(opts);
    if (entry.state !== 'idle') box.appendChild(h('div', 'td-choice-status', t(CARD_STATUS[entry.state])));
    return box;
  };

  const renderHistory = () => {
    const list = $('td-ai-history');
    list.textContent = '';
    for (const e of history) {
      if (e.card) { list.appendChild(renderCard(e)); continue; }
      list.appendChild(h('div', `td-ai-msg ${e.role}${e.kind ? ` ${e.kind}` : ''}`, e.text));
    }
    list.scrollTop = list.scrollHeight;
    renderChips();
  };

  const renderChips = () => {
    const samples = $('td-ai-samples');
    const quick = $('td-ai-quick');
    samples.textContent = '';
    quick.textContent = '';
    if (!S || !S.task) return;
    const openOf = (a) => nameOf(a.assignee_id);
    if (!history.length) {
      samples.appendChild(h('span', 'td-ai-try', t('team.td.ai.try')));
      for (const [key, vars] of M.sampleChips(S.task, openOf)) {
        const text = t(key, vars);
        const chip = h('button', 'td-ai-chip', text);
        chip.type = 'button';
        chip.addEventListener('click', () => { $('td-ai-input').value = text; send(); });
        samples.appendChild(chip);
      }
    }
    for (const q of M.quickChips(S.task, (id) => nameOf(id))) {
      const chip = h('button', 'td-ai-chip quick', t(q.chip[0], q.chip[1]));
      chip.type = 'button';
      chip.dataset.intent = q.intent;
      chip.addEventListener('click', () => { $('td-ai-input').value = t(q.send[0], q.send[1]); send(); });
      quick.appendChild(chip);
    }
  };

  const context = () => ({ current_team_id: S.routeTeam, current_task_id: S.routeTask });
  const request = (message) => window.API.sendChatMessage(message, S.aiSession, undefined, undefined, context());

  const send = async () => {
    const input = $('td-ai-input');
    const message = input.value.trim();
    if (sending || !message) return;
    if (!S || !M.trustedContext(S)) {
      window.ZToast.warn(t('team.td.ai.not_loaded'));
      return;
    }
    sending = true;
    const button = $('td-ai-send');
    button.textContent = '⋯';
    button.disabled = true;
    input.value = '';
    for (const e of history) if (e.card && e.state === 'idle') e.state = 'expired';
    push({ role: 'user', text: message });
    const pending = push({ role: 'bot', text: t('team.td.ai.thinking'), kind: 'pending' });
    renderHistory();
    try {
      const answer = (await request(message)) || {};
      const data = answer.data || {};
      const reply = str(answer.message) || t('team.td.ai.received');
      const real = REAL.includes(answer.action_type) && !data.task_all_completed;
      if (answer.action_type === 'SUMMARY_TEAM_TASK' && str(data.summary_text)) {
        pending.text = str(data.task_title) ? t('team.td.ai.summary_title', { title: str(data.task_title), body: str(data.summary_text) })
          : t('team.td.ai.summary', { body: str(data.summary_text) });
        pending.kind = 'success';
      } else if (real) {
        pending.text = `✓ ${reply}`;
        pending.kind = 'success';
        window.ZToast.success(reply);
      } else {
        pending.text = reply;
        pending.kind = '';
      }
      if (M.cardShown(data.choice_card)) push({ card: data.choice_card, state: 'idle', id: ++cardSeq });
      const acted = answer.action_type && !/^chat$/i.test(answer.action_type);
      if (real || data.team_action_result) hooks.setDirty();
      if (acted || data.team_action_result || RELOAD_REASONS.includes(reasonOf(answer))) hooks.reload();
    } catch (e) {
      pending.text = `⚠ ${window.PageKit.errorText(e)}`;
      pending.kind = 'failure';
    } finally {
      sending = false;
      button.textContent = '→';
      button.disabled = false;
      renderHistory();
    }
  };

  const choose = async (entry, opt, shown) => {
    if (!M.trustedContext(S) || !str(opt.message) || !shown || opt.disabled || entry.state !== 'idle') return;
    entry.state = 'submitting';
    renderHistory();
    try {
      const answer = (await request(str(opt.message))) || {};
      const data = answer.data || {};
      const reason = str(data.reason_code || answer.reason_code || data.reason || answer.reason);
      if (answer.action_type === 'REJECTED' || reason === 'execution_failed') {
        entry.state = 'idle';
        push({ role: 'bot', text: str(answer.message) || t('chat.choice.td_failed'), kind: 'failure' });
        if (RELOAD_REASONS.includes(reason)) hooks.reload();
        return;
      }
      const next = M.cardShown(data.choice_card) ? data.choice_card : null;
      entry.state = next ? 'superseded' : 'consumed';
      if (str(answer.message)) push({ role: 'bot', text: str(answer.message), kind: data.team_action_result ? 'success' : '' });
      if (next) push({ card: next, state: 'idle', id: ++cardSeq });
      if (data.team_action_result) hooks.setDirty();
      if (data.team_action_result || RELOAD_REASONS.includes(reason)) hooks.reload();
    } catch (e) {
      entry.state = 'idle';
      push({ role: 'bot', text: `⚠ ${window.PageKit.errorText(e)}`, kind: 'failure' });
    } finally {
      renderHistory();
    }
  };

  const showCaps = () => {
    const done = M.allDone(S.task);
    const root = $('td-modal-root');
    const backdrop = h('div', 'td-modal-backdrop');
    const box = h('div', 'td-modal td-caps');
    const head = h('div', 'td-modal-head');
    head.appendChild(h('div', 'td-modal-title', t('team.td.cap.title')));
    const x = h('button', 'td-modal-x', '✕');
    x.type = 'button';
    head.appendChild(x);
    box.appendChild(head);
    for (const cap of done ? CAPS_DONE : CAPS_OPEN) {
      const sec = h('div', 'td-caps-sec');
      sec.appendChild(h('div', 'td-caps-title', t(`team.td.cap.${cap}`)));
      sec.appendChild(h('div', 'td-caps-ex', t(`team.td.cap.${cap}_ex`)));
      if (cap === 'delay') sec.appendChild(h('div', 'td-caps-note', t('team.td.cap.delay_note')));
      box.appendChild(sec);
    }
    box.appendChild(h('div', 'td-caps-foot', t('team.td.cap.footer')));
    backdrop.appendChild(box);
    root.appendChild(backdrop);
    const shut = () => backdrop.remove();
    x.addEventListener('click', shut);
    backdrop.addEventListener('click', (e) => { if (e.target === backdrop) shut(); });
  };

  const bind = (state, h2) => {
    S = state;
    hooks = h2;
    nameOf = h2.nameOf;
    $('td-ai-send').addEventListener('click', send);
    $('td-ai-input').addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) { e.preventDefault(); send(); }
    });
    $('td-ai-help').addEventListener('click', showCaps);
  };
  const refresh = () => {
    $('td-ai-input').placeholder = t(M.placeholderKey(S.task));
    renderHistory();
  };
  const clear = () => {
    history = [];
    if (S && S.task) renderHistory();
  };

  window.DetailAssistant = Object.freeze({ bind, refresh, clear, send, history: () => history });
})();
