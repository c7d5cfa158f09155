/* ChatRouting: what an answer of the service shows, first match wins, and the
 * checks an answer's choice card and team-action result must pass first. */
(() => {
  'use strict';
  const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
  const nonEmptyText = (v) => typeof v === 'string' && v.trim() !== '';
  const TEAM_ACTIONS = ['create', 'invite_member', 'accept_task', 'reject_task', 'complete_task', 'withdraw_task'];
  const OPTIONAL_TEXTS = ['resource_id', 'team_id', 'team_name', 'task_id', 'task_title', 'occurred_at'];

  const choiceCard = (card) => {
    if (!isObj(card) || (card.schema !== 'choice_card.v1' && card.schema !== 'choice_card.v2')) return null;
    const out = Object.assign({}, card);
    out.options = Array.isArray(card.options) ? card.options.filter(isObj) : [];
    out.meta = isObj(card.meta) ? card.meta : {};
    return out;
  };

  const teamActionResult = (r) => {
    if (!isObj(r)) return null;
    for (const k of ['action', 'outcome', 'resource_type', 'resource_state']) if (!nonEmptyText(r[k])) return null;
    const out = { action: r.action, outcome: r.outcome, resource_type: r.resource_type, resource_state: r.resource_state };
    for (const k of OPTIONAL_TEXTS) if (typeof r[k] === 'string') out[k] = r[k];
    if (Number.isInteger(r.affected_count) && r.affected_count >= 0) out.affected_count = r.affected_count;
    if (isObj(r.facts)) out.facts = r.facts;
    return out;
  };

  // The answer with its data checked: a bad choice card or team result is dropped.
  const normalise = (answer) => {
    const a = isObj(answer) ? Object.assign({}, answer) : {};
    const data = isObj(a.data) ? Object.assign({}, a.data) : {};
    if ('choice_card' in data) {
      const c = choiceCard(data.choice_card);
      if (c) data.choice_card = c; else delete data.choice_card;
    }
    if ('team_action_result' in data) {
      const r = teamActionResult(data.team_action_result);
      if (r) data.team_action_result = r; else delete data.team_action_result;
    }
    a.data = data;
    return a;
  };

  const pastItems = (d) => d.kind === 'past_time_confirm' || (Array.isArray(d.past_items) && d.past_items.length > 0);

  // One row per answer shape: [test, what is shown].
  const ROWS = [
    [(a, d) => a.action_type === 'REJECTED' && d.reason === 'quota_exceeded', 'quota'],
    [(a, d) => !!d.topic_card, 'topic'],
    [(a, d) => !!d.task_list_card, 'task_list'],
    [(a, d) => !!d.choice_card, 'choice'],
    [(a, d) => Array.isArray(d.reply_options) ? d.reply_options.length > 0 : !!d.reply_options, 'reply_options'],
    [(a, d) => a.action_type === 'DELETE' && !!d.need_confirm, 'delete'],
    [(a) => a.action_type === 'DISPATCH_PREVIEW', 'dispatch_preview'],
    [(a) => a.action_type === 'DISPATCH_PICK', 'dispatch_pick'],
    [(a) => a.action_type === 'DISPATCH_CLARIFY', 'dispatch_clarify'],
    [(a) => a.action_type === 'DISPATCH_ERROR', 'dispatch_error'],
    [(a, d) => !!d.clarify, 'clarify'],
    [(a, d) => a.action_type === 'ANNIV_CREATE' && !!d.anniv_id, 'anniversary'],
  ];

  const route = (answer) => {
    const a = normalise(answer);
    for (const [test, kind] of ROWS) if (test(a, a.data)) return { kind, answer: a };
    return { kind: pastItems(a.data) ? 'past_time' : 'message', answer: a };
  };

  // A team result that the team windows must hear about.
  const refreshesTeams = (r) => !!r && (r.outcome === 'succeeded' || r.outcome === 'idempotent') && TEAM_ACTIONS.includes(r.action);

  window.ChatRouting = Object.freeze({ route, normalise, choiceCard, teamActionResult, refreshesTeams, TEAM_ACTIONS });
})();
