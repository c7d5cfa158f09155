/* Dispatch3dRules: the workbench's pure rules (no DOM, no WebGL), so that
 * they run in node as well: quality tiers, seat layout, camera, easing, member
 * and task normalisation, workload, row kinds, search, due parsing and due
 * texts, the opacity variables. */
(() => {
  'use strict';

  const TIERS = [
    { name: 'full', max: 12, pixelRatio: 2, shadows: true, shadowMap: 2048, detailed: Infinity, animated: Infinity, autoRotate: true, fps: 30 },
    { name: 'medium', max: 24, pixelRatio: 1.45, shadows: true, shadowMap: 1024, detailed: 12, animated: 10, autoRotate: false, fps: 30 },
    { name: 'large', max: Infinity, pixelRatio: 1.15, shadows: false, shadowMap: 512, detailed: 8, animated: 6, autoRotate: false, fps: 24 },
  ];
  const BUSY = 6;

  const tierFor = (n) => TIERS.find((t) => n <= t.max);
  // Beyond the detailed seats a desk is drawn simply, unless its member is busy.
  const isCompact = (index, openCount, tier) => index >= tier.detailed && openCount < BUSY;
  const isAnimated = (index, openCount, tier) => index < tier.animated || openCount >= BUSY;

  const COL_GAP = 4.25;
  const ROW_GAP = 3.35;
  const rowLetter = (r) => String.fromCharCode(65 + (r % 26)) + (r >= 26 ? String(Math.floor(r / 26)) : '');

  const seatLayout = (n) => {
    const columns = n <= 1 ? 1 : n <= 4 ? 2 : 3;
    const rows = Math.max(1, Math.ceil(n / columns));
    const x0 = -((columns - 1) * COL_GAP) / 2;
    const z0 = rows === 1 ? 0.05 : -1.55;
    const seats = [];
    for (let i = 0; i < n; i += 1) {
      const row = Math.floor(i / columns);
      const col = i % columns;
      seats.push({
        row, col, x: x0 + col * COL_GAP, z: z0 + row * ROW_GAP,
        rotation: row % 2 === 0 ? 0 : Math.PI,
        code: rowLetter(row) + String(col + 1).padStart(2, '0'),
      });
    }
    const lastZ = z0 + (rows - 1) * ROW_GAP;
    const width = Math.max(8.8, (columns - 1) * COL_GAP + 4.8);
    const floor = { from: -7.58, to: Math.max(3.35, lastZ + 2.0) };
    return { columns, rows, seats, width, floor, depth: floor.to - floor.from, firstZ: z0, lastZ };
  };

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  const overviewCamera = (layout, narrow) => {
    const tx = clamp(layout.width * 0.11, 0.85, 1.45);
    const target = { x: tx, y: 0.82, z: (layout.firstZ + layout.lastZ) / 2 + 0.25 };
    const base = Math.max(11.2, layout.width * 1.04, layout.depth * 0.88);
    const d = narrow ? base * 1.12 : base;
    return {
      distance: base, target,
      position: { x: tx + 0.62 * d, y: 0.82 * d, z: target.z + d },
      minDistance: 9, maxDistance: Math.max(18, 1.55 * base), maxPolarAngle: 0.48 * Math.PI,
    };
  };
  const OWNER_VIEW = { position: { x: 4.9, y: 6.6, z: -1.8 }, target: { x: 0, y: 0.95, z: -5.85 } };
  const MOVES = { owner: 0.7, overview: 0.74, escape: 0.62 };

  const easeInOutCubic = (t) => {
    const x = clamp(t, 0, 1);
    return x < 0.5 ? 4 * x * x * x : 1 - ((2 - 2 * x) ** 3) / 2;
  };

  const loadKind = (open) => (open >= BUSY ? 'danger' : open >= 4 ? 'warning' : 'success');
  const barLength = (open) => Math.min(1.15, 0.18 + 0.12 * open);
  const typingSpeed = (mood, compact) => (compact ? 3.2 : mood === 'hot' ? 7.8 : mood === 'typing' ? 5.7 : 3.8);
  const screenRows = (open, compact) => Math.min(compact ? 4 : 5, Math.max(3, open));

  // ---- members and tasks ---------------------------------------------------

  const first = (obj, keys) => {
    for (const k of keys) {
      const v = obj?.[k];
      if (v !== undefined && v !== null && v !== '') return v;
    }
    return undefined;
  };
  const str = (v) => (v === undefined || v === null ? '' : String(v));

  const MOOD_TEMPLATES = [
    { status: 'typing', mood: 'typing' }, { status: 'focus', mood: 'calm' }, { status: 'meeting', mood: 'calm' },
    { status: 'typing', mood: 'hot' }, { status: 'review', mood: 'calm' }, { status: 'typing', mood: 'typing' },
    { status: 'focus', mood: 'hot' }, { status: 'break', mood: 'calm' },
  ];
  const PALETTE = ['#ff9a5f', '#5fb3ff', '#7ad39b', '#f2c14e', '#c89bff', '#ff7aa8', '#4fd1c5', '#a3b1ff'];

  const isOwner = (m) => str(m?.role).toLowerCase() === 'owner';

  const normalizeMember = (m, index) => ({
    id: str(first(m, ['user_id', 'userId', 'id', 'member_id', 'memberId'])),
    name: str(first(m, ['name', 'display_name', 'nickname', 'remark_name', 'username'])) || `成员${index + 1}`,
    avatar: str(first(m, ['avatar_url', 'avatarUrl', 'head_img', 'headImg', 'headimg', 'photo', 'image'])),
    role: str(m?.role),
    roleText: str(first(m, ['role_label', 'title', 'role'])),
    seatCode: str(first(m, ['seatCode', 'seat_code'])),
    color: str(m?.color),
    status: str(m?.status),
    mood: str(m?.mood),
  });

  const STATUS_TEXT = { accepted: '进行中', completed: '已完成' };
  const statusText = (raw) => {
    const s = str(raw);
    if (!s) return '待确认';
    return STATUS_TEXT[s] || s;
  };

  let seq = 0;
  const randomId = () => `t-${Date.now().toString(36)}-${(seq += 1)}`;

  // One row per task, or per assignment when the task has them.
  const normalizeTasks = (items, now) => {
    const rows = [];
    for (const raw of Array.isArray(items) ? items : []) {
      if (!raw || typeof raw !== 'object') continue;
      const parts = Array.isArray(raw.assignments) && raw.assignments.length ? raw.assignments : [null];
      for (const a of parts) {
        const src = a ? { ...raw, ...a, title: raw.title, name: raw.name, summary: raw.summary } : raw;
        const when = first(src, ['start_time', 'due_at', 'deadline']);
        const due = str(first(raw, ['due', 'dueAt'])) || dueText(when, now);
        rows.push({
          id: str(first(a || raw, ['id', 'todo_id', 'taskId'])) || randomId(),
          title: str(first(raw, ['title', 'name', 'summary'])) || '未命名任务',
          due,
          status: statusText(first(src, ['status', 'assignment_state'])),
          priority: str(first(src, ['priority', 'importance'])),
          assigneeId: str(first(src, ['assignee_id', 'assigneeId', 'user_id', 'userId'])),
          assigneeName: str(first(src, ['assignee_name', 'assigneeName', 'member_name', 'memberName', 'user_name', 'userName'])),
          attachments: Array.isArray(raw.attachments) ? raw.attachments : [],
          raw: src,
        });
      }
    }
    return rows;
  };

  const isCompleted = (row) => row.status === '已完成' || row.raw?.status === 'completed' || row.raw?.assignment_state === 'completed';
  const isDueToday = (row) => str(row.due).includes('今天');
  const HIGH = /紧急|重要|high|urgent/i;

  const workload = (open) => {
    const count = open.length;
    return {
      open: count,
      dueToday: open.filter(isDueToday).length,
      overdue: open.filter((r) => !!r.raw?.is_overdue).length,
      high: open.filter((r) => HIGH.test(r.priority) || HIGH.test(r.status)).length,
      level: count >= BUSY ? 'high' : count >= 3 ? 'normal' : 'light',
    };
  };

  // The office's people: every member but the owners, in service order.
  const buildEmployees = (members, rows) => {
    const people = (Array.isArray(members) ? members : []).filter((m) => m && !isOwner(m));
    const layout = seatLayout(people.length);
    return people.map((m, i) => {
      const n = normalizeMember(m, i);
      const tpl = MOOD_TEMPLATES[i % MOOD_TEMPLATES.length];
      const open = rows.filter((r) => r.assigneeId && r.assigneeId === n.id && !isCompleted(r));
      const seat = layout.seats[i];
      return {
        ...n,
        seatCode: n.seatCode || seat.code,
        color: n.color || PALETTE[i % PALETTE.length],
        status: n.status || tpl.status,
        mood: n.mood || tpl.mood,
        seat, index: i, openTasks: open, load: workload(open),
      };
    });
  };

  const teamRows = (rows, employees) => rows.map((r) => {
    const e = employees.find((x) => x.id && x.id === r.assigneeId);
    const raw = r.raw || {};
    const name = str(first(raw, ['assignee_name', 'assigneeName', 'member_name', 'memberName', 'user_name', 'userName', 'name']));
    return { ...r, assigneeName: name || e?.name || '未分配' };
  });

  // The snapshot the team page left: only for the same team, at most 60 s old.
  const usableSnapshot = (snapshot, teamId, nowMs) => {
    if (!snapshot || typeof snapshot !== 'object') return null;
    if (str(snapshot.teamId) !== str(teamId) || !Array.isArray(snapshot.members)) return null;
    const age = nowMs - Number(snapshot.createdAt);
    return Number.isFinite(age) && age >= 0 && age <= 60000 ? snapshot : null;
  };

  const ABNORMAL = /逾期|已逾期|异常|overdue/i;
  const DOING = /accepted|progress|doing|进行中/i;
  const rowKind = (row) => {
    if (isCompleted(row)) return 'done';
    const texts = `${str(row.status)} ${str(row.raw?.status)} ${str(row.raw?.assignment_state)}`;
    if (row.raw?.is_overdue || ABNORMAL.test(texts)) return 'abnormal';
    if (DOING.test(texts)) return 'doing';
    return 'waiting';
  };
  const kindCounts = (rows) => {
    const c = { all: rows.length, abnormal: 0, waiting: 0, doing: 0, done: 0 };
    for (const r of rows) c[rowKind(r)] += 1;
    return c;
  };

  const matchesSearch = (row, query) => {
    const q = str(query).trim().toLowerCase();
    if (!q) return true;
    const raw = row.raw || {};
    return [row.title, row.due, row.status, row.assigneeName, raw.description, raw.title, raw.summary, raw.content,
      raw.assignee_name, raw.member_name, raw.user_name].some((v) => str(v).toLowerCase().includes(q));
  };

  const pageOf = (list, page, size) => {
    const pages = Math.max(1, Math.ceil(list.length / size));
    const p = clamp(page, 1, pages);
    return { page: p, pages, items: list.slice((p - 1) * size, p * size) };
  };

  // ---- due parsing and due texts ------------------------------------------

  const pad = (n) => String(n).padStart(2, '0');
  const localIso = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:00`;
  const WEEKDAY = { 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6, 日: 0, 天: 0 };

  const parseDue = (text, now) => {
    const s = str(text);
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 18, 0, 0, 0);
    if (s.includes('后天')) d.setDate(d.getDate() + 2);
    else if (s.includes('明天')) d.setDate(d.getDate() + 1);
    const wk = s.match(/(?:本周|周|星期)([一二三四五六日天])/);
    if (wk) d.setDate(d.getDate() + ((WEEKDAY[wk[1]] - d.getDay() + 7) % 7));
    const md = s.match(/(\d{1,2})\s*(?:月|\/|-)\s*(\d{1,2})\s*(?:日|号)?/);
    if (md) {
      d.setFullYear(now.getFullYear(), Number(md[1]) - 1, Number(md[2]));
      d.setHours(18, 0, 0, 0);
    }
    const rest = md ? s.replace(md[0], ' ') : s;
    const hm = rest.match(/(\d{1,2})\s*[:：.．]\s*(\d{2})/) || rest.match(/(\d{1,2})\s*[点时]\s*(?:(\d{1,2})\s*分?)?/);
    if (hm) {
      let h = Number(hm[1]);
      const m = hm[2] ? Number(hm[2]) : 0;
      if (h <= 11 && /下午|晚上|傍晚|今晚|明晚|夜里/.test(s)) h += 12;
      else if (h <= 10 && /中午/.test(s)) h += 12;
      if (h <= 23 && m <= 59) d.setHours(h, m, 0, 0);
    }
    return localIso(d);
  };

  const dueText = (value, now) => {
    const s = str(value);
    if (!s) return '未设截止';
    if (/今天|明天|周|本周|昨天/.test(s)) return s;
    const d = new Date(/^\d{4}-\d{2}-\d{2} \d/.test(s) ? s.replace(' ', 'T') : s);
    if (Number.isNaN(d.getTime())) return s;
    const day = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
    const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
    const diff = Math.round((day - today) / 86400000);
    const head = diff === 0 ? '今天' : diff === 1 ? '明天' : `${d.getMonth() + 1}/${d.getDate()}`;
    return `${head} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  };

  // The time picker's first value: the suggestion, the hint, the text, else now.
  const defaultTime = (draft, text, now) => {
    const sug = str(draft?.suggestedTime);
    if (/^\d{2}:\d{2}$/.test(sug)) return sug;
    const hint = str(draft?.timeHint).match(/(\d{1,2}):(\d{2})/);
    if (hint) return `${pad(Number(hint[1]))}:${hint[2]}`;
    const t = str(text).match(/(\d{1,2})\s*[:：点时]\s*(\d{1,2})?/);
    if (t && Number(t[1]) <= 23) return `${pad(Number(t[1]))}:${pad(Number(t[2] || 0) % 60)}`;
    return `${pad(now.getHours())}:${pad(now.getMinutes())}`;
  };
  // Today while that time is still ahead, else tomorrow (YYYY-MM-DD).
  const defaultDate = (time, now) => {
    const [h, m] = time.split(':').map(Number);
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate(), h, m);
    if (d.getTime() <= now.getTime()) d.setDate(d.getDate() + 1);
    return localIso(d).slice(0, 10);
  };
  const isFuture = (iso, now) => {
    const d = new Date(str(iso));
    return !Number.isNaN(d.getTime()) && d.getTime() > now.getTime();
  };

  // "A、B、C", else "A、B 等 N 人".
  const assigneeText = (names) => (names.length <= 3 ? names.join('、') : `${names.slice(0, 2).join('、')} 等 ${names.length} 人`);

  // ---- opacity ---------------------------------------------------------------

  const clampOpacity = (v) => {
    const n = Number(v);
    return Number.isFinite(n) && v !== null && v !== '' ? clamp(Math.round(n), 60, 100) : 80;
  };
  const opacityVars = (v) => ({
    '--widget-bg-strength': `${v}%`,
    '--widget-surface-strength': `${Math.round(10 + 0.525 * v)}%`,
    '--widget-card-strength': `${Math.round(18 + 0.35 * v)}%`,
    '--widget-field-strength': `${Math.round(12 + 0.28 * v)}%`,
    '--widget-popover-strength': `${Math.round(24 + 0.48 * v)}%`,
  });
  const clearAlpha = (v) => clamp(v / 100, 0.6, 1);

  window.Dispatch3dRules = Object.freeze({
    TIERS, BUSY, tierFor, isCompact, isAnimated, seatLayout, overviewCamera, OWNER_VIEW, MOVES, easeInOutCubic,
    loadKind, barLength, typingSpeed, screenRows, normalizeMember, normalizeTasks, isCompleted, isDueToday,
    workload, buildEmployees, teamRows, usableSnapshot, isOwner, rowKind, kindCounts, matchesSearch, pageOf,
    parseDue, dueText, localIso, defaultTime, defaultDate, isFuture, assigneeText, clampOpacity, opacityVars,
    clearAlpha, clamp,
  });
})();
