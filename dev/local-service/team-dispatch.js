'use strict';
// A dispatch (POST /api/chat/dispatch-confirm) as the service keeps it: one
// task in the team of the recipients, with one assignment each; a recipient
// who is the signed-in user hears `task.assigned` for the assignment.
function dispatchTask(state, body, sender, pushEvent) {
  const assignees = Array.isArray(body.assignees) ? body.assignees : [];
  if (!String(body.title || '').trim() || !assignees.length) return [422, { detail: '先填任务标题并选择接收人' }];
  const teamId = Number(assignees[0].team_id);
  const team = state.teamModel.teams.get(teamId);
  if (!team) return [200, { count: assignees.length }];
  const model = state.teamModel;
  const now = new Date().toISOString();
  model.nextAssignmentId = model.nextAssignmentId || 700000;
  const task = { id: model.nextAssignmentId++, team_id: team.id, title: String(body.title).trim(), description: body.description || null,
    status: 'pending', start_time: body.start_time || null, remind_before: body.remind_before ?? null, priority: body.priority ?? 0,
    created_by_id: sender.user_id, created_at: now, is_overdue: false, assignment_state: 'pending', assignments: [] };
  for (const a of assignees) {
    const child = { id: model.nextAssignmentId++, assignee_id: Number(a.user_id), assignment_state: 'pending', status: 'pending',
      dispatched_at: now };
    task.assignments.push(child);
    if (child.assignee_id === sender.user_id) {
      pushEvent('task.assigned', { todo_id: child.id, team_id: team.id, title: task.title, description: task.description,
        start_time: task.start_time, from_user_id: sender.user_id, from_user_display: sender.nickname || sender.username,
        recipient_user_id: sender.user_id }, state.nextPendingId++);
    }
  }
  team.tasks.push(task);
  return [200, { count: assignees.length }];
}

module.exports = { dispatchTask };
