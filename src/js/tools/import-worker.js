/* The page-side import probe: one file in, one probe result out. It only
 * parses (never evaluates) and keeps to the same size and record limits as
 * the native probe. */
((scope) => {
  'use strict';

  const MAX_BYTES = 10 * 1024 * 1024;
  const MAX_RECORDS = 10000;

  function fail(code, status) {
    const e = new Error(code);
    e.code = code;
    if (status) e.status = status;
    return e;
  }

  function clean(value, max) {
    const s = value === null || value === undefined ? '' : String(value);
    return s.trim().slice(0, max === undefined ? 500 : max);
  }

  function decodeText(bytes) {
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) {
      return new TextDecoder('utf-16le').decode(b.subarray(2));
    }
    if (b.length >= 2 && b[0] === 0xfe && b[1] === 0xff) {
      const rest = b.subarray(2);
      let n = rest.length - (rest.length % 2);
      const swapped = new Uint8Array(n);
      for (let i = 0; i < n; i += 2) {
        swapped[i] = rest[i + 1];
        swapped[i + 1] = rest[i];
      }
      return new TextDecoder('utf-16le').decode(swapped);
    }
    // The decoder drops a leading byte-order mark itself.
    return new TextDecoder('utf-8').decode(b);
  }

  function lines(text) {
    return text.split('\n').map(function (l) { return l.charAt(l.length - 1) === '\r' ? l.slice(0, -1) : l; });
  }

  function splitLine(line, delimiter) {
    if (line.indexOf('"') < 0) return line.split(delimiter);
    let out = [];
    let cur = '';
    let quoted = false;
    for (let i = 0; i < line.length; i++) {
      const ch = line.charAt(i);
      if (ch === '"') {
        if (quoted && line.charAt(i + 1) === '"') { cur += '"'; i++; } else quoted = !quoted;
      } else if (ch === delimiter && !quoted) {
        out.push(cur);
        cur = '';
      } else {
        cur += ch;
      }
    }
    out.push(cur);
    return out;
  }

  function parseDelimited(text, delimiter) {
    let rows = lines(text).filter(function (l) { return l.trim() !== ''; });
    if (!rows.length) return [];
    let header = splitLine(rows[0], delimiter).map(function (h) { return clean(h, 255); });
    let records = [];
    let end = Math.min(rows.length, MAX_RECORDS + 2);
    for (let r = 1; r < end; r++) {
      const values = splitLine(rows[r], delimiter);
      let rec = {};
      header.forEach(function (h, i) { rec[h] = values[i] === undefined ? '' : values[i]; });
      records.push(rec);
    }
    return records;
  }

  function asArray(value) {
    if (Array.isArray(value)) return value;
    if (!value || typeof value !== 'object') return [];
    if (Array.isArray(value.habits)) {
      return value.habits.map(function (h) {
        if (!h || typeof h !== 'object' || Array.isArray(h) || 'entity' in h) return h;
        const copy = {};
        Object.keys(h).forEach(function (k) { copy[k] = h[k]; });
        copy.entity = 'habit';
        return copy;
      });
    }
    let keys = Object.keys(value);
    for (let i = 0; i < keys.length; i++) {
      if (Array.isArray(value[keys[i]])) return value[keys[i]];
    }
    return [value];
  }

  function icsProperty(piece, name) {
    let ls = lines(piece);
    const upper = name.toUpperCase();
    for (let i = 0; i < ls.length; i++) {
      const l = ls[i];
      if (l.slice(0, name.length).toUpperCase() !== upper) continue;
      const next = l.charAt(name.length);
      if (next === ':') return l.slice(name.length + 1).trim();
      if (next === ';') {
        const colon = l.indexOf(':', name.length);
        if (colon >= 0) return l.slice(colon + 1).trim();
      }
    }
    return '';
  }

  function parseIcs(text) {
    const pieces = text.split('BEGIN:VEVENT').slice(1, MAX_RECORDS + 2);
    return pieces.map(function (p) {
      return {
        title: icsProperty(p, 'SUMMARY'),
        description: icsProperty(p, 'DESCRIPTION'),
        start_time: icsProperty(p, 'DTSTART'),
        end_time: icsProperty(p, 'DTEND'),
        recurrence: icsProperty(p, 'RRULE'),
        source_record_id: icsProperty(p, 'UID')
      };
    });
  }

  const DATE_LINE = /^\[(\d{4}-\d{2}-\d{2})\]$/;
  const DONE_MARK = /(\(已完成\)|（已完成）)$/;

  function dayItem(date, raw) {
    let title = raw.trim();
    let done = false;
    if (DONE_MARK.test(title)) {
      done = true;
      title = title.replace(DONE_MARK, '').trim();
    }
    if (!title) return null;
    return { korvia_calendar: true, 待办内容: title, 计划日期: date, 状态: done ? '已完成' : '未完成' };
  }

  function parseKorviaText(text) {
    let date = '';
    let out = [];
    lines(text).forEach(function (l) {
      const line = l.trim();
      let m = DATE_LINE.exec(line);
      if (m) { date = m[1]; return; }
      if (line.charAt(0) !== '•') return;
      let item = dayItem(date, line.slice(1));
      if (item && out.length <= MAX_RECORDS) out.push(item);
    });
    return out;
  }

  function decodeRefs(s) {
    return s.replace(/&(#x[0-9a-f]+|#[0-9]+|amp|lt|gt|quot|apos);/gi, function (all, ref) {
      let r = ref.toLowerCase();
      if (r.charAt(0) === '#') {
        let code = r.charAt(1) === 'x' ? parseInt(r.slice(2), 16) : parseInt(r.slice(1), 10);
        if (!isFinite(code) || code < 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return all;
        return String.fromCodePoint(code);
      }
      return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[r];
    });
  }

  const HEADER_NAMES = ['待办内容', '计划日期', '标题', 'title', 'date'];

  function parseSpreadsheetMl(text) {
    let rows = [];
    const rowRe = /<row\b[^>]*>([\s\S]*?)<\/row\s*>/gi;
    let m;
    while ((m = rowRe.exec(text)) !== null && rows.length <= MAX_RECORDS + 1) {
      const cells = [];
      const dataRe = /<data\b[^>]*>([\s\S]*?)<\/data\s*>/gi;
      let d;
      while ((d = dataRe.exec(m[1])) !== null) cells.push(decodeRefs(d[1].replace(/<[^>]*>/g, '')));
      rows.push(cells);
    }
    if (!rows.length) return [];
    const isHeader = rows[0].some(function (c) { return HEADER_NAMES.indexOf(c.trim()) >= 0; });
    if (isHeader) {
      let header = rows[0].map(function (h) { return clean(h, 255); });
      return rows.slice(1, MAX_RECORDS + 2).map(function (cells) {
        let rec = {};
        header.forEach(function (h, i) { rec[h] = cells[i] === undefined ? '' : cells[i]; });
        return rec;
      });
    }
    let out = [];
    rows.forEach(function (cells) {
      let date = clean(cells[0], 64);
      cells.slice(1).forEach(function (cell) {
        lines(cell).forEach(function (l) {
          let title = clean(l, 200);
          if (!date || !title) return;
          let item = dayItem(date, title);
          if (item && out.length <= MAX_RECORDS) out.push(item);
        });
      });
    });
    return out;
  }

  function extensionOf(name) {
    const dot = name.lastIndexOf('.');
    return (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase();
  }

  function parseJson(text) {
    try {
      return JSON.parse(text);
    } catch (e) {
      throw fail(e && e.message ? e.message : 'LOCAL_PROBE_FAILED');
    }
  }

  function parseRecords(name, bytes) {
    const text = decodeText(bytes);
    const ext = extensionOf(name);
    switch (ext) {
      case 'csv': return parseDelimited(text, ',');
      case 'tsv': return parseDelimited(text, '\t');
      case 'txt': {
        let ls = lines(text);
        const dated = ls.some(function (l) { return /^\[\d{4}-\d{2}-\d{2}\]$/.test(l); });
        const bullet = ls.some(function (l) { return l.replace(/^\s+/, '').charAt(0) === '•'; });
        if (dated && bullet) return parseKorviaText(text);
        return parseDelimited(text, text.indexOf('\t') >= 0 ? '\t' : ',');
      }
      case 'xls':
        if (/<workbook\b/i.test(text) && /<worksheet\b/i.test(text)) return parseSpreadsheetMl(text);
        if (text.indexOf('\t') >= 0) return parseDelimited(text, '\t');
        throw fail('LOCAL_PROBE_FORMAT_UNSUPPORTED');
      case 'json': return asArray(parseJson(text));
      case 'jsonl':
        return lines(text).filter(function (l) { return l !== ''; }).slice(0, MAX_RECORDS + 1).map(parseJson);
      case 'ics': return parseIcs(text);
      default: throw fail('LOCAL_PROBE_FORMAT_UNSUPPORTED');
    }
  }

  function firstValue(record, names) {
    let keys = record && typeof record === 'object' ? Object.keys(record) : [];
    for (let n = 0; n < names.length; n++) {
      const want = names[n].toLowerCase();
      for (let k = 0; k < keys.length; k++) {
        if (keys[k].toLowerCase() !== want) continue;
        let v = record[keys[k]];
        if (v !== null && v !== undefined && String(v).trim() !== '') return v;
        break;
      }
    }
    return '';
  }

  function isValidDate(s) {
    const t = Date.parse(s);
    return isFinite(t);
  }

  function normalizeDateLike(value, dateOnly) {
    const raw = clean(value, 64);
    if (!raw) return '';
    let m;
    if ((m = /^(\d{4})(\d{2})(\d{2})$/.exec(raw))) {
      let d = m[1] + '-' + m[2] + '-' + m[3];
      return dateOnly ? d : d + 'T00:00:00';
    }
    if (/^\d{4}-\d{2}-\d{2}$/.test(raw)) return dateOnly ? raw : raw + 'T00:00:00';
    if ((m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/.exec(raw))) {
      return m[1] + '-' + m[2] + '-' + m[3] + 'T' + m[4] + ':' + m[5] + ':' + m[6] + m[7];
    }
    if (isValidDate(raw)) return dateOnly ? raw.slice(0, 10) : raw;
    return raw;
  }

  function matches(kind, words) {
    return words.some(function (w) { return kind.indexOf(w) >= 0; });
  }

  function normalizeRecord(record, index) {
    let r = record && typeof record === 'object' ? record : {};
    let title = clean(firstValue(r, ['title', 'name', 'content', 'summary', 'subject', '任务', '标题', '待办内容']), 200);
    const description = clean(firstValue(r, ['description', 'notes', 'note', '备注', '详情', '清单名称']), 2000);
    const eventStart = clean(firstValue(r, ['start_time', 'start', 'dtstart', '开始时间']), 64);
    let date = eventStart || clean(firstValue(r, ['due', 'date', '计划日期']), 64);
    const planTime = clean(firstValue(r, ['计划时间', 'time', 'due_time']), 64);
    let start = date;
    const tm = /^(\d{1,2}):(\d{2})/.exec(planTime);
    if (tm && date) start = date.slice(0, 10) + 'T' + ('0' + tm[1]).slice(-2) + ':' + tm[2] + ':00';
    let end = clean(firstValue(r, ['end_time', 'end', 'dtend', '结束时间']), 64);
    const recurrence = clean(firstValue(r, ['recurrence', 'rrule', 'repeat', '重复']), 255);
    const status = clean(firstValue(r, ['status', '状态', 'completed']), 32);
    const kind = clean(firstValue(r, ['type', 'kind', 'entity', '类型']), 64).toLowerCase();

    let entity;
    if (matches(kind, ['habit', '习惯']) || (recurrence && !start)) entity = 'habit';
    else if (matches(kind, ['anniversary', '纪念', '生日'])) entity = 'anniversary';
    else if (matches(kind, ['schedule', 'event', '日程', '日历']) || eventStart) entity = 'schedule';
    else entity = 'todo';

    const payload = {};
    if (title) payload.title = title;
    if (description) payload.description = description;
    if (entity === 'todo' || entity === 'schedule') {
      if (start) payload.start_time = normalizeDateLike(start, false);
      payload.status = /^(completed|true|已完成)$/i.test(status) ? 'completed' : 'pending';
    }
    if (entity === 'schedule' && end) payload.end_time = normalizeDateLike(end, false);
    if (entity === 'habit') {
      if (recurrence) payload.recurrence_rule = recurrence;
      else {
        const period = clean(firstValue(r, ['habit_period_kind', 'frequency'])).toLowerCase();
        payload.habit_period_kind = ['daily', 'weekly_n', 'byday'].indexOf(period) >= 0 ? period : 'daily';
      }
      const target = parseInt(clean(firstValue(r, ['habit_target_count', 'target_count'])), 10);
      payload.habit_target_count = target > 0 ? target : 1;
      const icon = clean(firstValue(r, ['habit_icon', 'icon']), 16);
      if (icon) payload.habit_icon = icon;
      const color = clean(firstValue(r, ['habit_color', 'color']), 64);
      if (color) payload.habit_color = color;
      const remind = clean(firstValue(r, ['reminderTime', 'reminder_time', 'remind_time']), 5);
      if (/^([01]\d|2[0-3]):[0-5]\d$/.test(remind)) payload.habit_reminders = [remind];
    }
    if (entity === 'anniversary' && start) payload.target_date = normalizeDateLike(start, true);

    const id = clean(firstValue(r, ['id', 'uid', 'source_record_id']), 255);
    return { source_row_no: index + 1, source_record_id: id || null, target_entity: entity, payload: payload };
  }

  function detectSource(name, first) {
    let keys = (first && typeof first === 'object' ? Object.keys(first) : []).join(',').toLowerCase();
    const clue = (String(name) + '|' + keys).toLowerCase();
    const has = function (s, w) { return s.indexOf(w) >= 0; };
    if (has(clue, 'ticktick') || has(clue, '滴答')) return 'ticktick';
    if (has(clue, 'todoist') || (has(keys, 'content') && has(keys, 'priority') && has(keys, 'labels'))) return 'todoist';
    if (has(clue, 'microsoft') || has(clue, 'todotasklist')) return 'ms_todo';
    if (has(clue, 'notion') || has(keys, 'multi_select')) return 'notion';
    if (has(clue, 'korvia')) return 'korvia_calendar';
    if (has(clue, 'calendar_list') || has(clue, '日历清单')) return 'calendar_list';
    return 'other';
  }

  const STRUCTURE = { todo: 'task', schedule: 'calendar', habit: 'habit', anniversary: 'anniversary' };

  function hexDigest(buf) {
    return scope.crypto.subtle.digest('SHA-256', buf).then(function (d) {
      return Array.prototype.map.call(new Uint8Array(d), function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
    });
  }

  function probe(message) {
    let m = message || {};
    if (!m.buffer || !m.name || !(Number(m.size) > 0)) return Promise.reject(fail('LOCAL_PROBE_EMPTY'));
    if (Number(m.size) > MAX_BYTES) return Promise.reject(fail('FILE_TOO_LARGE', 413));
    const bytes = new Uint8Array(m.buffer);
    let records;
    try {
      records = parseRecords(String(m.name), bytes);
    } catch (e) {
      return Promise.reject(e);
    }
    if (records.length > MAX_RECORDS) return Promise.reject(fail('RECORD_LIMIT_EXCEEDED', 413));
    if (!records.length) return Promise.reject(fail('LOCAL_PROBE_EMPTY'));
    const drafts = records.map(normalizeRecord);
    const untitled = [];
    drafts.forEach(function (d, i) { if (!d.payload.title) untitled.push(i); });
    const candidates = [];
    if (untitled.length) {
      const firstRec = records[untitled[0]];
      Object.keys(firstRec && typeof firstRec === 'object' ? firstRec : {}).forEach(function (k) {
        const filled = untitled.some(function (i) {
          let v = records[i] && records[i][k];
          return (typeof v === 'string' || typeof v === 'number') && clean(v, 200) !== '';
        });
        if (filled) candidates.push(k);
      });
    }
    const counts = {};
    drafts.forEach(function (d) { counts[d.target_entity] = (counts[d.target_entity] || 0) + 1; });
    const kinds = Object.keys(counts);
    const structure = kinds.length === 1 ? STRUCTURE[kinds[0]] || 'mixed' : 'mixed';
    const unresolved = untitled.length ? [{
      source_field: '__required_title__',
      value_types: ['string'],
      non_empty_count: 0,
      distinct_count: 0,
      deterministic_confidence: 0,
      ambiguity_codes: ['TITLE_FIELD_REQUIRED'],
      candidate_fields: candidates
    }] : [];
    return hexDigest(m.buffer).then(function (fingerprint) {
      return {
        file_name: clean(m.name, 255),
        file_size: m.size,
        source_fingerprint: fingerprint,
        total_records: records.length,
        source_kind: detectSource(m.name, records[0]),
        adapter_version: 'web-worker-1',
        drafts: drafts,
        mappings: [],
        structure_kind: structure,
        confidence: 0.8,
        entity_counts: counts,
        unresolved_required_fields: unresolved,
        ai_samples: [],
        local_records: records
      };
    });
  }

  function answerOf(error) {
    let code = error && (error.code || error.message);
    return { ok: false, error: { code: code ? String(code) : 'LOCAL_PROBE_FAILED' } };
  }

  scope.onmessage = function (e) {
    // An answer that cannot be cloned (a nesting bomb) still ends in an answer.
    const post = function (a) {
      try { scope.postMessage(a); } catch (err) { scope.postMessage(answerOf({ code: 'LOCAL_PROBE_FAILED' })); }
    };
    Promise.resolve().then(function () { return probe(e && e.data); })
      .then(function (value) { post({ ok: true, value: value }); }, function (err) { post(answerOf(err)); });
  };

  scope.ToolsImportWorker = {
    MAX_BYTES: MAX_BYTES,
    MAX_RECORDS: MAX_RECORDS,
    clean: clean,
    decodeText: decodeText,
    parseRecords: parseRecords,
    normalizeRecord: normalizeRecord,
    normalizeDateLike: normalizeDateLike,
    detectSource: detectSource,
    probe: probe
  };
})(typeof self !== 'undefined' ? self : this);
