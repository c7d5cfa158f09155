/* The import card's model: reading a probe result, choosing its source app,
 * filling titles from local records and driving one import job. */
(() => {
  'use strict';

  const BRIDGE_UNAVAILABLE = 'HOST_BRIDGE_UNAVAILABLE';
  const STRUCTURE_KINDS = ['task', 'calendar', 'habit', 'anniversary', 'mixed'];

  const ADAPTERS = Object.freeze([
    Object.freeze({ id: 'ticktick', signatures: Object.freeze(['ticktick', '滴答', 'kind,title,status,tags']) }),
    Object.freeze({ id: 'todoist', signatures: Object.freeze(['todoist', 'content,description,priority,labels']) }),
    Object.freeze({ id: 'ms_todo', signatures: Object.freeze(['microsoft todo', 'todoTaskList', 'wellknownListName']) }),
    Object.freeze({ id: 'notion', signatures: Object.freeze(['notion', 'collection_view', 'property,select,multi_select']) }),
    Object.freeze({ id: 'korvia_calendar', signatures: Object.freeze(['korvia', 'Korvia日历', 'korvia_calendar']) }),
    Object.freeze({ id: 'calendar_list', signatures: Object.freeze(['日历清单', 'calendar_list', 'calendarlist']) })
  ]);

  function clamp01(v) {
    let n = Number(v);
    if (!isFinite(n)) return 0;
    return Math.min(1, Math.max(0, n));
  }
  function count(v) {
    let n = Number(v);
    return isFinite(n) && n > 0 ? n : 0;
  }
  function texts(list, max, cut) {
    if (!Array.isArray(list)) return [];
    return list.slice(0, max).map(function (x) {
      let s = String(x == null ? '' : x);
      return cut ? s.slice(0, cut) : s;
    });
  }

  function flatten(value, out) {
    if (Array.isArray(value)) value.forEach(function (v) { flatten(v, out); });
    else if (value !== undefined && value !== null && value !== '') out.push(String(value));
    return out;
  }

  function detectAdapter(meta) {
    const m = meta || {};
    const parts = [];
    [m.file_name, m.manifest, m.headers, m.prodid].forEach(function (v) { flatten(v, parts); });
    const text = parts.filter(function (s) { return s !== ''; }).join('|').toLowerCase();
    let best = 'other';
    let bestScore = 0;
    ADAPTERS.forEach(function (a) {
      const score = a.signatures.filter(function (s) { return text.indexOf(s.toLowerCase()) >= 0; }).length;
      if (score > bestScore) { best = a.id; bestScore = score; }
    });
    return best;
  }

  function classifyField(f) {
    let x = f && typeof f === 'object' ? f : {};
    return Object.freeze({
      sourceField: x.source_field == null ? '' : String(x.source_field),
      valueTypes: Array.isArray(x.value_types) ? x.value_types.slice(0, 8) : [String(x.value_types == null ? 'string' : x.value_types)],
      nonEmptyCount: count(x.non_empty_count),
      distinctCount: count(x.distinct_count),
      deterministicConfidence: clamp01(x.deterministic_confidence),
      ambiguityCodes: texts(x.ambiguity_codes, 8),
      candidateFields: texts(x.candidate_fields, 64)
    });
  }

  function classifyProbe(probe) {
    let p = probe || {};
    const kind = STRUCTURE_KINDS.indexOf(p.structure_kind) >= 0 ? p.structure_kind : 'mixed';
    const counts = {};
    if (p.entity_counts && typeof p.entity_counts === 'object' && !Array.isArray(p.entity_counts)) {
      Object.keys(p.entity_counts).forEach(function (k) { counts[k] = p.entity_counts[k]; });
    }
    const unresolved = Array.isArray(p.unresolved_required_fields) ? p.unresolved_required_fields.map(classifyField) : [];
    return Object.freeze({
      structureKind: kind,
      confidence: clamp01(p.confidence),
      recordCount: count(p.total_records),
      entityCounts: counts,
      unresolvedRequiredFields: unresolved
    });
  }

  function shouldOfferAi(presentation) {
    return !!(presentation && Array.isArray(presentation.unresolvedRequiredFields) &&
      presentation.unresolvedRequiredFields.length > 0);
  }

  function codedError(code) {
    let e = new Error(code);
    e.code = code;
    return e;
  }

  function hasTitle(draft) {
    const t = draft && draft.payload ? draft.payload.title : undefined;
    return t !== undefined && t !== null && String(t).trim() !== '';
  }

  function applyLocalMappings(probe, mappings) {
    let p = probe || {};
    if (!Array.isArray(p.local_records)) throw codedError('LOCAL_MAPPING_VALUES_UNAVAILABLE');
    const drafts = (Array.isArray(p.drafts) ? p.drafts : []).map(function (d) {
      const copy = {};
      Object.keys(d || {}).forEach(function (k) { copy[k] = d[k]; });
      const payload = {};
      Object.keys((d && d.payload) || {}).forEach(function (k) { payload[k] = d.payload[k]; });
      copy.payload = payload;
      return copy;
    });
    (mappings || []).forEach(function (m) {
      if (!m || m.targetField !== 'title' || !m.sourceField) return;
      drafts.forEach(function (d, i) {
        if (hasTitle(d)) return;
        const rec = p.local_records[i];
        if (!rec || typeof rec !== 'object' || !Object.prototype.hasOwnProperty.call(rec, m.sourceField)) return;
        const v = rec[m.sourceField];
        if (v === undefined || v === null) return;
        let s = String(v).trim().slice(0, 200);
        if (s) d.payload.title = s;
      });
    });
    const out = {};
    Object.keys(p).forEach(function (k) { out[k] = p[k]; });
    out.drafts = drafts;
    out.unresolved_required_fields = drafts.some(function (d) { return !hasTitle(d); }) ? p.unresolved_required_fields : [];
    return out;
  }

  function buildAiRequest(revision, fields, samples) {
    const r = Number(revision);
    return {
      revision: isFinite(r) && r >= 1 ? r : 1,
      consent: true,
      unresolved_fields: (Array.isArray(fields) ? fields : []).slice(0, 64).map(function (f) {
        let x = f || {};
        return {
          source_field: String(x.sourceField == null ? '' : x.sourceField).slice(0, 255),
          value_types: Array.isArray(x.valueTypes) ? x.valueTypes.slice(0, 8) : [],
          non_empty_count: count(x.nonEmptyCount),
          distinct_count: count(x.distinctCount),
          deterministic_confidence: clamp01(x.deterministicConfidence),
          ambiguity_codes: texts(x.ambiguityCodes, 8, 64)
        };
      }),
      samples: (Array.isArray(samples) ? samples : []).slice(0, 20).map(function (s) {
        const cells = s && Array.isArray(s.cells) ? s.cells : [];
        return {
          cells: cells.slice(0, 64).map(function (c) {
            let x = c || {};
            return {
              source_field: String(x.source_field == null ? '' : x.source_field).slice(0, 255),
              value_kind: x.value_kind,
              shape: x.shape,
              length_bucket: x.length_bucket,
              semantic_hints: Array.isArray(x.semantic_hints) ? x.semantic_hints.slice(0, 8) : []
            };
          })
        };
      })
    };
  }

  function pageRows(rows, page, size) {
    let list = Array.isArray(rows) ? rows : [];
    let s = Number(size);
    s = isFinite(s) && s !== 0 ? Math.min(100, Math.max(1, Math.floor(s))) : 50;
    let p = Math.max(0, Math.floor(Number(page) || 0));
    return list.slice(p * s, p * s + s);
  }

  function errorCode(error) {
    if (error && typeof error === 'object') {
      if (error.code) return String(error.code);
      if (error.error && typeof error.error === 'object' && error.error.code) return String(error.error.code);
      return error.message ? String(error.message) : '';
    }
    if (typeof error === 'string') {
      try {
        const parsed = JSON.parse(error);
        if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
          return String(parsed.code || parsed.message || error);
        }
      } catch (_) { /* plain text */ }
      return error;
    }
    return error == null ? '' : String(error);
  }

  function isSelectionCancelled(error) {
    let code = errorCode(error);
    return /IMPORT_SELECTION_CANCELLED|IMPORT_PROBE_CANCELLED|LOCAL_PROBE_CANCELLED/.test(code);
  }

  function isProbeUnavailable(error) {
    let code = errorCode(error);
    const message = error && typeof error === 'object' && error.message ? String(error.message) : code;
    if (code.indexOf(BRIDGE_UNAVAILABLE) >= 0) return true;
    if (/COMMAND_NOT_FOUND|UNKNOWN_COMMAND/i.test(code)) return true;
    return /probe_import_file\b.*\b(not found|unknown)/i.test(message) || /probe_import_file\b.*\b(not found|unknown)/i.test(code);
  }

  function annotateError(error, stage, extra) {
    let e = error;
    if (!e || typeof e !== 'object') e = new Error(e == null || e === '' ? 'UNKNOWN_ERROR' : String(e));
    if (!e.stage) e.stage = stage;
    if (extra) Object.keys(extra).forEach(function (k) { e[k] = extra[k]; });
    return e;
  }

  function ImportController(options) {
    const o = options || {};
    this.invoke = o.invoke;
    this.api = o.api;
    this.onProgress = o.onProgress;
    this.fallbackSelect = typeof o.fallbackSelect === 'function' ? o.fallbackSelect : null;
    this.reset();
  }

  ImportController.prototype.reset = function () {
    this.probe = null;
    this.presentation = null;
    this.job = null;
    this.preview = null;
    this.report = null;
    this.aiRequestedRevision = new Set();
  };

  ImportController.prototype.selectAndProbe = function () {
    let self = this;
    return Promise.resolve()
      .then(function () { return self.invoke('probe_import_file', { input: { kind: 'file-or-directory', source_hint: null } }); })
      .then(null, function (err) {
        if (isSelectionCancelled(err)) throw annotateError(err, 'select_source');
        if (self.fallbackSelect && isProbeUnavailable(err)) {
          const nativeCode = errorCode(err);
          return Promise.resolve().then(function () { return self.fallbackSelect(); }).then(null, function (fe) {
            if (isSelectionCancelled(fe)) throw annotateError(fe, 'select_source');
            throw annotateError(fe, 'fallback_probe', { nativeCode: nativeCode });
          });
        }
        throw annotateError(err, 'native_probe');
      })
      .then(function (probe) {
        self.probe = probe;
        try {
          self.presentation = classifyProbe(probe);
        } catch (e) {
          throw annotateError(e, 'classify_probe');
        }
        return self.presentation;
      });
  };

  ImportController.prototype.createJob = function () {
    let self = this;
    let p = this.probe || {};
    const input = {
      source_kind: p.source_kind || detectAdapter(p),
      file_name: p.file_name,
      file_size: p.file_size,
      source_fingerprint: p.source_fingerprint,
      total_records: p.total_records,
      adapter_version: p.adapter_version || '1',
      drafts: p.drafts || []
    };
    return Promise.resolve().then(function () { return self.api.createJob(input); }).then(function (job) {
      self.job = job;
      return job;
    }, function (err) { throw annotateError(err, 'create_job'); });
  };

  ImportController.prototype.commitDeterministicMapping = function (mappings) {
    let self = this;
    let list = mappings || (this.probe && this.probe.mappings) || [];
    return Promise.resolve(this.api.saveMapping(this.job.id, { revision: this.job.revision, mappings: list }))
      .then(function (answer) {
        if (answer && answer.revision !== undefined) self.job.revision = answer.revision;
        return answer;
      });
  };

  ImportController.prototype.requestAi = function (consent) {
    const pres = this.presentation;
    if (!consent || !shouldOfferAi(pres) || !this.job) return Promise.resolve(null);
    const rev = this.job.revision;
    if (this.aiRequestedRevision.has(rev)) return Promise.resolve(null);
    this.aiRequestedRevision.add(rev);
    let self = this;
    const body = buildAiRequest(rev, pres.unresolvedRequiredFields, (this.probe && this.probe.ai_samples) || []);
    return Promise.resolve().then(function () { return self.api.requestAiMapping(self.job.id, body); })
      .then(null, function (err) {
        self.aiRequestedRevision.delete(rev);
        throw err;
      });
  };

  ImportController.prototype.loadPreview = function (params) {
    let self = this;
    const query = { limit: 50 };
    Object.keys(params || {}).forEach(function (k) { query[k] = params[k]; });
    return Promise.resolve(this.api.loadPreview(this.job.id, query)).then(function (page) {
      self.preview = page;
      return page;
    });
  };

  ImportController.prototype.execute = function () {
    let self = this;
    return Promise.resolve(this.api.execute(this.job.id, { revision: this.job.revision, selected_only: true }))
      .then(function (report) {
        self.report = report;
        return report;
      });
  };

  ImportController.prototype.rollback = function () {
    return Promise.resolve(this.api.rollback(this.report.batch_id, { confirm_modified_items_are_skipped: true }));
  };

  // Shared with the page script, which tags and reports failures the same way.
  ImportController.errorCode = errorCode;
  ImportController.annotateError = annotateError;
  ImportController.isProbeUnavailable = isProbeUnavailable;
  ImportController.BRIDGE_UNAVAILABLE = BRIDGE_UNAVAILABLE;

  window.ToolsImport = Object.freeze({
    ADAPTERS: ADAPTERS,
    detectAdapter: detectAdapter,
    classifyProbe: classifyProbe,
    shouldOfferAi: shouldOfferAi,
    applyLocalMappings: applyLocalMappings,
    buildAiRequest: buildAiRequest,
    pageRows: pageRows,
    isSelectionCancelled: isSelectionCancelled,
    ImportController: ImportController
  });
})();
