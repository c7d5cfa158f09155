'use strict';
// The assistant's service calls: chat send with a scripted answer per
// message (`state.chatAnswers` maps a message to its answer; else an echo),
// usage, welcome texts, capabilities, invite info, teams and members, both
// image endpoints (fixtures), dispatch confirm (team-dispatch.js) and cancel, and anniversary
// PUT/DELETE. Multipart bodies are not parsed: the image calls answer fixtures.
const { dispatchTask } = require('./team-dispatch.js');

function createAssistantChat(state, pushEvent) {
  state.chatAnswers = new Map();
  state.chatSessions = 0;
  state.ocrTodos = [{ title: '提交季度报告', date_hint: '2026-01-06', time_hint: '10:00', raw_text: '周二上午十点提交季度报告' }];
  state.chatTeams = [{ id: 11, name: 'Design', role: 'owner', member_count: 3 }];
  state.chatMembers = { 11: [{ user_id: 1, nickname: 'Alice' }, { user_id: 2, nickname: '王小明' }, { user_id: 3, username: 'lily' }] };

  const ROUTES = [
    ['POST', /^\/api\/chat\/send$/, (m, body) => {
      const sid = body.session_id || `chat-${++state.chatSessions}`;
      const scripted = state.chatAnswers.get(body.message);
      return [200, Object.assign({ session_id: sid, action_type: 'CHAT', message: '收到: ' + body.message, data: {} }, scripted || {})];
    }],
    ['POST', /^\/api\/chat\/clear$/, () => [200, { ok: true }]],
    ['POST', /^\/api\/chat\/feedback$/, () => [200, { success: true }]],
    ['GET', /^\/api\/me\/ai-usage$/, () => [200, { today_limit_calls: 20, today_remaining_calls: 12 }]],
    ['GET', /^\/api\/ai\/welcome-suggestions$/, () => [200, { subtitle: '', suggestion_label: '', suggestions: [] }]],
    ['GET', /^\/api\/chat\/capabilities$/, () => [200, { schema_version: 'ai_capability_catalog.v1', categories: [
      { title: '待办', capabilities: [{ title: '查看今天', description: '', examples: ['今天还有什么没完成？'] }] }] }]],
    ['GET', /^\/api\/me\/invite-info$/, () => [200, { invite_code: 'NL2026', plan: { duration_days: 30 }, stats: {}, invitees: [] }]],
    ['GET', /^\/api\/teams$/, () => [200, state.chatTeams]],
    ['GET', /^\/api\/teams\/([^/]+)\/members$/, (m) => [200, state.chatMembers[m[1]] || []]],
    ['POST', /^\/api\/ocr\/extract-todos$/, () => [200, { todos: state.ocrTodos }]],
    ['POST', /^\/api\/ocr\/vision-chat$/, () => [200, { reply: '图里有一条待办', todos: state.ocrTodos }]],
    ['POST', /^\/api\/chat\/dispatch-confirm$/, (m, body) => dispatchTask(state, body, state.users[0], pushEvent)],
    ['POST', /^\/api\/chat\/dispatch-cancel$/, () => [200, { ok: true }]],
    ['PUT', /^\/api\/anniversaries\/([^/]+)$/, (m, body) => [200, Object.assign({ id: m[1], days_left: 10 }, body)]],
    ['DELETE', /^\/api\/anniversaries\/([^/]+)$/, () => [200, { ok: true }]],
  ];

  return (req, body, url) => {
    for (const [method, re, handle] of ROUTES) {
      const m = req.method === method && re.exec(url.pathname);
      if (m) return handle(m, body);
    }
    return null;
  };
}

module.exports = { createAssistantChat };
