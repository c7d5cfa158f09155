'use strict';
// Teams for the 3D workbench: 0, 1, 5, 13 and 25 members besides the owner,
// with open and finished tasks spread over them. Put into the team model of
// the fake service (`fillTeams3d(service.state)`), under the ids 900 + size
// (900 ... 925). Ids are numbers, as the service gives them.
const SIZES = [0, 1, 5, 13, 25];
const NAMES = ['林晓', 'Ann', '周舟', 'Bo', '陈一', 'Cai', '吴桐', 'Dee', '郑好', 'Eli', '王五', 'Fay', '冯远'];
const STATES = ['pending', 'accepted', 'accepted', 'completed'];
const teamId3d = (size) => 900 + size;

function team3d(size, owner, now = Date.now()) {
  const id = teamId3d(size);
  const members = [{ ...owner, role: 'owner' }];
  const tasks = [];
  for (let i = 0; i < size; i += 1) {
    const userId = 1000 + size * 100 + i;
    members.push({ user_id: userId, nickname: `${NAMES[i % NAMES.length]}${i >= NAMES.length ? i : ''}`, username: `m${size}-${i}`,
      role: 'member', role_label: i % 3 === 0 ? '设计' : '开发' });
    // Member 2 of every team carries six open tasks: the busy seat.
    const count = i === 2 ? 7 : i % 4;
    for (let k = 0; k < count; k += 1) {
      const state = i === 2 && k < 6 ? 'accepted' : STATES[k % STATES.length];
      const taskId = id * 1000 + i * 10 + k;
      tasks.push({
        id: taskId, team_id: id, title: `任务 ${i + 1}-${k + 1}`, status: state === 'completed' ? 'completed' : 'pending',
        created_by_id: owner.user_id, created_at: new Date(now - (k + 1) * 3600000).toISOString(),
        start_time: new Date(now + (k + 1) * 3600000).toISOString(), assignment_state: state,
        assignments: [{ id: taskId * 10 + 1, assignee_id: userId, assignment_state: state, status: state === 'completed' ? 'completed' : 'pending' }],
      });
    }
  }
  return { id, name: size ? `${size} 人团队` : '空团队', code: String(40000000 + size), members, tasks, unread: [] };
}

function fillTeams3d(state, owner = state.users[0]) {
  const who = { user_id: owner.user_id, nickname: owner.nickname, username: owner.username };
  for (const size of SIZES) {
    const team = team3d(size, who);
    state.teamModel.teams.set(team.id, team);
  }
  return SIZES.map(teamId3d);
}

module.exports = { fillTeams3d, team3d, teamId3d, SIZES };
