/* DesktopMonth, the grid: the title, one cell per day with its holiday,
 * lunar label, day mark and to-dos, and the fitting of each cell's to-dos
 * behind a "+N" label. */
(() => {
  'use strict';

  const D = window.DesktopMonth;
  const G = window.MonthGrid;
  const esc = window.PageKit.escHtml;
  const WEEKDAY_KEYS = ['month.weekday.sun', 'month.weekday.mon', 'month.weekday.tue', 'month.weekday.wed', 'month.weekday.thu',
    'month.weekday.fri', 'month.weekday.sat'];
  const MIN_CELL = 40;
  const MARK_COLORS = ['red', 'yellow', 'green', 'blue', 'purple'];

  Object.assign(D, {
    MARK_COLORS,

    lang() { return window.I18n && typeof window.I18n.get === 'function' ? window.I18n.get() : 'zh-CN'; },

    titleText() {
      const a = this.monthAnchor;
      if (this.lang() === 'en-US') return a.toLocaleDateString('en-US', { month: 'long', year: 'numeric' });
      return this.t('month.year_month', { year: a.getFullYear(), month: a.getMonth() + 1 });
    },

    solarTerm(date) {
      try { return window.Solar ? window.Solar.fromDate(date).getLunar().getJieQi() || '' : ''; } catch (_) { return ''; }
    },

    isPersonal(t) { return !t.team_id && !t.parent_assignment_id && !G.isHabit(t); },

    teamClass(t) {
      const me = this.myUserId;
      const assignee = t.assignee_id;
      if (!me || assignee === undefined || assignee === null || assignee === '') return '';
      if (!this.membersByUid.has(String(assignee)) && String(assignee) !== me) return '';
      if (String(t.created_by_id) === me && String(assignee) !== me) return ' team-dispatched';
      if (String(assignee) === me && String(t.created_by_id) !== me) return ' team-received';
      return '';
    },

    todoHtml(t) {
      let cls = 'mc-todo';
      const p = Number(t.priority);
      if (p === 1 || p === 2) cls += ` prio-${p}`;
      if (G.isDone(t)) cls += ' completed';
      else if (t.is_overdue && !G.isHabit(t)) cls += ' overdue';
      else cls += ' pending';
      if (G.isHabit(t)) cls += ' habit';
      cls += this.teamClass(t);
      const title = t.title ? String(t.title) : this.t('common.empty_title');
      const del = this.isPersonal(t)
        ? `<button type="button" class="mc-del" data-del="${esc(String(t.id))}" title="${esc(this.t('common.delete'))}" aria-label="${esc(this.t('common.delete'))}">×</button>` : '';
      return `<div class="${cls}" data-id="${esc(String(t.id))}" tabindex="-1"><span class="mc-todo-title">${esc(title)}</span>${del}</div>`;
    },

    cellHtml(day, today) {
      const date = G.ymd(day);
      const cal = window.CalendarUtil;
      const holiday = cal && typeof cal.getHoliday === 'function' ? cal.getHoliday(date) : null;
      const weekend = day.getDay() === 0 || day.getDay() === 6;
      let cls = 'mc-cell';
      if (day.getMonth() !== this.monthAnchor.getMonth()) cls += ' other-month';
      if (date === today) cls += ' today';
      if (date === this.selectedDate) cls += ' selected';
      if (weekend) cls += ' weekend';
      let tip = '';
      if (holiday) {
        cls += holiday.isOffDay ? ' holiday' : ' workday-makeup';
        tip = String(holiday.name || '') + this.t(holiday.isOffDay ? 'month.holiday.off_suffix' : 'month.holiday.on_suffix');
      } else if (weekend) {
        tip = this.t('month.holiday.weekend_plain_title');
      }
      const mark = this.dayMarksByDate[date];
      if (mark && MARK_COLORS.includes(mark.color)) cls += ` mark-${mark.color}`;
      let sub = '';
      let subCls = 'mc-sub';
      if (holiday && holiday.name) sub = String(holiday.name);
      else if (this.lang() === 'zh-CN' && this.lunarEnabled && cal && typeof cal.getLunarLabel === 'function') {
        sub = cal.getLunarLabel(day);
        if (sub && this.solarTerm(day)) subCls += ' term';
      }
      const todos = this.monthTodosByDate[date] || [];
      return `<div class="${cls}" data-date="${date}"${tip ? ` title="${esc(tip)}"` : ''}>`
        + `<div class="mc-head"><span class="mc-num">${day.getDate()}</span><span class="${subCls}">${esc(sub)}</span>`
        + (mark && mark.label ? `<span class="mc-mark-label">${esc(String(mark.label))}</span>` : '')
        + `</div><div class="mc-todos">${todos.map((t) => this.todoHtml(t)).join('')}</div>`
        + '<div class="mc-more" hidden></div></div>';
    },

    renderMonth() {
      const title = document.getElementById('monthTitle');
      const grid = document.getElementById('monthGrid');
      const week = document.getElementById('monthWeek');
      if (!title || !grid) return;
      try {
        title.textContent = this.titleText();
        if (week) week.innerHTML = WEEKDAY_KEYS.map((k) => `<span>${esc(this.t(k))}</span>`).join('');
        const s = G.span(this.monthAnchor);
        const today = G.ymd(this.now());
        const cells = [];
        for (let i = 0; i < s.days; i++) cells.push(this.cellHtml(G.addDays(s.start, i), today));
        grid.style.setProperty('--month-rows', String(s.rows));
        grid.dataset.rows = String(s.rows);
        grid.innerHTML = cells.join('');
        this.fitCells();
      } catch (e) {
        this.warn('render failed:', String((e && e.message) || e));
      }
    },

    // Each cell shows the to-dos that fit; the rest hide behind "+N".
    fitCells() {
      const grid = document.getElementById('monthGrid');
      if (!grid) return;
      const rows = Number(grid.dataset.rows) || 5;
      const height = Math.max(MIN_CELL, Math.floor(grid.clientHeight / rows));
      for (const cell of grid.querySelectorAll('.mc-cell')) {
        cell.style.height = `${height}px`;
        const todos = [...cell.querySelectorAll('.mc-todo')];
        const more = cell.querySelector('.mc-more');
        for (const el of todos) el.hidden = false;
        more.hidden = true;
        if (!todos.length) continue;
        const head = cell.querySelector('.mc-head');
        const room = cell.clientHeight - (head ? head.offsetHeight : 0);
        const row = todos[0].offsetHeight;
        more.hidden = false;
        more.textContent = '+0';
        const label = more.offsetHeight;
        const f = G.fit(todos.length, room, row, label);
        todos.forEach((el, i) => { el.hidden = i >= f.shown; });
        if (!f.hidden) { more.hidden = true; continue; }
        more.textContent = `+${f.hidden}`;
        more.title = this.t('month.more_title', { count: f.hidden });
      }
    },
  });

  window.addEventListener('resize', () => D.fitCells());
})();
