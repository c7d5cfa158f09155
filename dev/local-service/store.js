'use strict';
// Keeps what the user made in one file across restarts: the user's records of
// the state, written whole to a temporary file beside it, flushed, then
// renamed over it, so a kill at any moment leaves the last whole copy and
// loses at most the change being written. Maps and byte buffers are written
// as tagged objects and come back as they were; passwords only as hashes.
// The file is the user's alone (0600 in a 0700 folder): it holds the tokens.
const fs = require('node:fs');
const path = require('node:path');
const passwords = require('./passwords.js');

// The state keys that hold what a user made or what a session needs; the
// rest (sockets, the request log, the tests' failure switches) starts afresh.
const KEPT = [
  'users', 'tokens', 'todos', 'nextTodoId', 'pending', 'nextPendingId', 'anniversaries', 'habits', 'habitLogs', 'nextHabitLogId',
  'dayMarks', 'bookmarks', 'bookmarkGroups', 'nextBookmarkId', 'nextBookmarkGroupId', 'notes', 'attachments', 'noteReminders',
  'noteComments', 'notePublicShares', 'noteTeamShares', 'teamModel', 'devices', 'preferences', 'shortcuts', 'calendarBindings',
  'reminderPlan', 'nextReminderId', 'noteSeq', 'nextAnniversaryId', 'teamTabSeenAt', 'semesters', 'courses', 'taskComments',
];

const replacer = (key, value) => {
  if (value instanceof Map) return { $map: [...value.entries()] };
  if (value && value.type === 'Buffer' && Array.isArray(value.data)) return { $bytes: Buffer.from(value.data).toString('base64') };
  return value;
};
const reviver = (key, value) => {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    if (Array.isArray(value.$map)) return new Map(value.$map);
    if (typeof value.$bytes === 'string') return Buffer.from(value.$bytes, 'base64');
  }
  return value;
};

function snapshot(state) {
  const out = {};
  for (const k of KEPT) if (state[k] !== undefined) out[k] = state[k];
  if (Array.isArray(state.users)) out.users = passwords.forFile(state.users);
  // Tokens map to their user: kept as the user's id, joined again on load.
  if (state.tokens instanceof Map) out.tokens = new Map([...state.tokens].map(([t, u]) => [t, u.user_id]));
  return JSON.stringify({ version: 1, saved_at: new Date().toISOString(), state: out }, replacer);
}

// Reads the file into `state`; false when there is none. A file that cannot
// be read as a whole copy is an error: it is never overwritten unasked.
function load(file, state) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    if (e.code === 'ENOENT') return false;
    throw e;
  }
  const parsed = JSON.parse(text, reviver);
  if (!parsed || parsed.version !== 1 || !parsed.state) throw new Error(`${file}: not a local service data file`);
  const saved = parsed.state;
  for (const k of KEPT) {
    if (!(k in saved)) continue;
    if (k === 'teamModel') Object.assign(state.teamModel, saved.teamModel);
    else state[k] = saved[k];
  }
  if (saved.tokens instanceof Map) {
    state.tokens = new Map();
    for (const [t, id] of saved.tokens) {
      const u = state.users.find((x) => x.user_id === id);
      if (u) state.tokens.set(t, u);
    }
  }
  return true;
}

function save(file, state) {
  const dir = path.dirname(file);
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const part = path.join(dir, `.${path.basename(file)}.${process.pid}.part`);
  const fd = fs.openSync(part, 'w', 0o600);
  try {
    fs.writeSync(fd, snapshot(state));
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(part, file);
  // The rename itself is on disk only once the folder is flushed.
  const dfd = fs.openSync(dir, 'r');
  try { fs.fsyncSync(dfd); } finally { fs.closeSync(dfd); }
}

// Where `make run` keeps the file: the user's data folder.
function defaultDataFile(env = process.env) {
  const base = env.XDG_DATA_HOME || path.join(env.HOME || require('node:os').homedir(), '.local', 'share');
  return path.join(base, 'norlet-local-service', 'data.json');
}

module.exports = { load, save, defaultDataFile, KEPT };
