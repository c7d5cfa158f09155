/* ZInteractionCardV2: the component ids the page announces to the service,
 * and which renderer draws each component of a "choice_card.v2" card. */
(() => {
  'use strict';
  const COMPONENTS = ['schedule_editor', 'time_picker', 'time_range_picker', 'interval_picker', 'date_picker',
    'date_range_picker', 'duration_picker', 'single_select', 'multi_select', 'text_input', 'candidate_list',
    'recovery_list', 'policy_select', 'confirm_actions', 'batch_editor', 'schedule_summary', 'submit_actions', 'notice'];
  const BY_TYPE = { time_select: 'time', multi_time_select: 'batch', multi_field_select: 'batch', candidate_list: 'candidates',
    confirm: 'confirm', date_range_select: 'date_range' };
  const BY_ID = {
    schedule_editor: 'candidates', interval_picker: 'candidates', duration_picker: 'candidates', single_select: 'candidates',
    multi_select: 'candidates', text_input: 'candidates', candidate_list: 'candidates', recovery_list: 'candidates',
    policy_select: 'candidates', time_picker: 'time', time_range_picker: 'time', date_picker: 'date_range',
    date_range_picker: 'date_range', confirm_actions: 'confirm', batch_editor: 'batch',
    schedule_summary: 'none', submit_actions: 'none', notice: 'none',
  };

  const componentIds = () => COMPONENTS.slice();

  // The renderer of one component: by its v1 presentation's type, else by its id; null when unknown.
  const rendererOf = (component) => {
    const c = component || {};
    const p = c.props && c.props.presentation;
    if (p && p.schema === 'choice_card.v1' && BY_TYPE[p.type]) return { renderer: BY_TYPE[p.type], card: p };
    const id = c.component_id || c.id || c.type;
    const r = BY_ID[id];
    if (!r) return null;
    return { renderer: r, card: p || Object.assign({ schema: 'choice_card.v1' }, c.props || {}) };
  };

  // The drawable parts of a v2 card; `drawn` false when nothing could be drawn.
  const plan = (card) => {
    const parts = [];
    for (const comp of (card && Array.isArray(card.components) ? card.components : [])) {
      const r = rendererOf(comp);
      if (r && r.renderer !== 'none') parts.push(r);
    }
    return { parts, drawn: parts.length > 0, recovery: (card && card.recovery_message) || '' };
  };

  window.ZInteractionCardV2 = Object.freeze({ COMPONENTS, componentIds, rendererOf, plan });
  // The API module reads the ids from here when it sends a message.
  window.InteractionCards = window.InteractionCards || { componentIds };
})();
