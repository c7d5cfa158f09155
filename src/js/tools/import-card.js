/* The import card of the tools page: choose and analyse an export, settle the
 * title field, preview the job, execute it and offer the undo. Everything the
 * file or the service sends reaches the page as text, never as markup. */
(() => {
  'use strict';

  const { invoke, listen, hasBridge, t, toast, $, setKey } = window.ToolsUi;
  const { ImportController, shouldOfferAi, applyLocalMappings, classifyProbe } = window.ToolsImport;
  const app = window.ToolsApp;

  const MAX_BYTES = 10 * 1024 * 1024;
  const WORKER_TIMEOUT_MS = 30000;
  const ENTITY_TABS = ['all', 'todo', 'schedule', 'habit', 'anniversary'];
  const STEPS = ['select', 'analyze', 'preview', 'report'];

  // ---- small DOM builders (text only) ----

  const el = (tag, cls, text) => {
    const node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  };
  const button = (cls, key, onClick, vars) => {
    const b = el('button', `import-btn ${cls}`);
    b.type = 'button';
    setKey(b, key, vars);
    b.addEventListener('click', onClick);
    return b;
  };
  const panel = () => $('import-panel');
  const fill = (...nodes) => {
    const p = panel();
    p.textContent = '';
    nodes.forEach((n) => { if (n) p.appendChild(n); });
  };

  const coded = (code, status) => {
    const e = new Error(code);
    e.code = code;
    if (status) e.status = status;
    return e;
  };

  app.setImportStep = function (step) {
    const at = STEPS.indexOf(step);
    document.querySelectorAll('#import-steps [data-step]').forEach((li) => {
      const i = STEPS.indexOf(li.getAttribute('data-step'));
      li.classList.toggle('is-active', i === at);
      li.classList.toggle('is-done', i < at);
    });
  };

  // ---- panels ----

  app.showImportSelect = function () {
    const box = el('div', 'import-select');
    const title = el('h2', 'import-title'); setKey(title, 'tools.import.select_title');
    const desc = el('p', 'import-desc'); setKey(desc, 'tools.import.select_desc');
    const limit = el('p', 'import-limit'); setKey(limit, 'tools.import.limit');
    box.append(title, desc, button('import-btn-primary', 'tools.import.select_action', () => this.startImport()), limit);
    fill(box);
  };

  app.showImportBusy = function () {
    this.setImportStep('analyze');
    const box = el('div', 'import-busy');
    const spin = el('span', 'import-spinner');
    spin.setAttribute('aria-hidden', 'true');
    const a = el('p', 'import-title'); setKey(a, 'tools.import.analyzing');
    const b = el('p', 'import-desc'); setKey(b, 'tools.import.local_first');
    box.append(spin, a, b);
    fill(box);
  };

  app.resetImport = function () {
    this.importBusy = false;
    this.previewCursor = null;
    this.previewHistory = [];
    this.previewEntity = 'all';
    if (this.importController) this.importController.reset();
    this.setImportStep('select');
    this.showImportSelect();
  };

  // ---- the diagnostic ----

  const apiOrigin = () => {
    const candidates = [window.API && window.API.baseURL, window.location && window.location.href];
    for (const c of candidates) {
      try {
        const o = new URL(String(c || '')).origin;
        if (o && o !== 'null') return o;
      } catch (_) { /* next */ }
    }
    return '-';
  };

  const diagnostic = (error) => {
    const e = error && typeof error === 'object' ? error : {};
    const stage = String(e.stage || 'unknown').replace(/[^A-Za-z0-9_.-]/g, '_').slice(0, 40);
    let code = e.code ? String(e.code) : e.message ? String(e.message) : Number(e.status) ? `HTTP_${e.status}` : 'UNKNOWN_ERROR';
    if (e.nativeCode) code += ` / native:${e.nativeCode}`;
    code = code.replace(/[^A-Za-z0-9_./:-]/g, '_').slice(0, 120);
    return { stage, code, endpoint: apiOrigin(), status: Number(e.status) || 0 };
  };

  app.showImportError = function (error) {
    const d = diagnostic(error);
    const status = d.status;
    const box = el('div', 'import-error');
    const title = el('h2', 'import-title'); setKey(title, 'tools.import.error_title');
    const text = el('p', 'import-desc');
    setKey(text, status === 413 ? 'tools.import.limit_error' : status === 409 ? 'tools.import.conflict_error' : 'tools.import.generic_error');
    const diag = el('p', 'import-diagnostic', t('tools.import.error_diagnostic', { stage: d.stage, code: d.code, endpoint: d.endpoint }));
    box.append(title, text, diag, button('import-btn-ghost', 'common.retry', () => this.resetImport()));
    fill(box);
    const line = `[data-import] stage=${d.stage} code=${d.code} endpoint=${d.endpoint} status=${d.status}`;
    console.error('[data-import]', d);
    if (hasBridge()) invoke('pin_log', { msg: line }).catch(() => {});
  };

  // ---- steps ----

  app.startImport = async function () {
    if (this.importBusy) return;
    this.importBusy = true;
    try {
      const pres = await this.importController.selectAndProbe();
      if (shouldOfferAi(pres)) this.showImportReview(pres);
      else await this.createAndPreview(null);
    } catch (err) {
      if (window.ToolsImport.isSelectionCancelled(err)) this.resetImport();
      else this.showImportError(err);
    } finally {
      this.importBusy = false;
    }
  };

  app.onImportProgress = function (e) {
    const p = e && typeof e === 'object' && 'payload' in e ? e.payload : e;
    if (!this.importBusy || this.activeView !== 'import' || !p) return;
    if (p.phase === 'selected' || p.phase === 'parsing') this.showImportBusy();
  };

  app.showImportReview = function (pres) {
    this.setImportStep('analyze');
    const box = el('div', 'import-review');
    const ready = el('p', 'import-kicker'); setKey(ready, 'tools.import.structure_ready');
    const kind = el('h2', 'import-title'); setKey(kind, `tools.import.structure.${pres.structureKind}`);
    const n = el('p', 'import-count', t('tools.import.unresolved', { count: pres.unresolvedRequiredFields.length }));
    const why = el('p', 'import-desc'); setKey(why, 'tools.import.manual_required_desc');
    box.append(ready, kind, n, why, button('import-btn-primary', 'tools.import.manual', () => this.showImportManual(pres)));
    fill(box);
  };

  app.showImportManual = function (pres) {
    const box = el('div', 'import-manual');
    const title = el('h2', 'import-title'); setKey(title, 'tools.import.manual_title');
    const desc = el('p', 'import-desc'); setKey(desc, 'tools.import.manual_desc');
    box.append(title, desc);
    const selects = pres.unresolvedRequiredFields.map((f) => {
      const row = el('label', 'import-field');
      const name = el('span', 'import-field-label'); setKey(name, 'tools.import.field.title');
      const select = el('select', 'import-field-select');
      const empty = el('option', null, t('tools.import.field.choose_source'));
      empty.value = '';
      select.appendChild(empty);
      f.candidateFields.forEach((c) => {
        const o = el('option', null, c);
        o.value = c;
        select.appendChild(o);
      });
      row.append(name, select);
      box.appendChild(row);
      return select;
    });
    box.appendChild(button('import-btn-primary', 'tools.import.save_mapping', () => this.saveImportMapping(selects)));
    fill(box);
    if (window.QuonSelect && typeof window.QuonSelect.enhanceAll === 'function') {
      try { window.QuonSelect.enhanceAll(box); } catch (_) { /* the plain selects still work */ }
    }
  };

  app.saveImportMapping = async function (selects) {
    if (this.importBusy) return;
    const chosen = selects.map((s) => s.value);
    if (chosen.some((v) => !v)) { toast('warning', 'tools.import.field.choose_source'); return; }
    this.importBusy = true;
    const c = this.importController;
    try {
      let probe;
      try {
        probe = applyLocalMappings(c.probe, chosen.map((sourceField) => ({ sourceField, targetField: 'title' })));
      } catch (e) {
        throw ImportController.annotateError(e, 'manual_mapping');
      }
      c.probe = probe;
      c.presentation = classifyProbe(probe);
      if (shouldOfferAi(c.presentation)) throw ImportController.annotateError(coded('TITLE_FIELD_STILL_REQUIRED'), 'manual_mapping');
      const entities = [...new Set((probe.drafts || []).map((d) => d.target_entity))];
      const mappings = [];
      chosen.forEach((field) => entities.forEach((entity) => mappings.push({
        source_field: field, target_entity: entity, target_field: 'title', transform_kind: 'text',
        transform_config: null, confidence: null, origin: 'manual', confirmed: true, reason_code: null,
      })));
      await this.createAndPreview(mappings);
    } catch (err) {
      this.showImportError(err);
    } finally {
      this.importBusy = false;
    }
  };

  app.createAndPreview = async function (mappings) {
    const c = this.importController;
    await c.createJob();
    try {
      await c.commitDeterministicMapping(mappings && mappings.length ? mappings : null);
    } catch (e) {
      throw ImportController.annotateError(e, 'save_mapping');
    }
    this.previewHistory = [];
    this.previewCursor = null;
    this.previewEntity = 'all';
    await this.openPreview();
  };

  app.openPreview = async function () {
    this.setImportStep('preview');
    const params = {};
    if (this.previewCursor) params.cursor = this.previewCursor;
    if (this.previewEntity !== 'all') params.target_entity = this.previewEntity;
    let page;
    try {
      page = await this.importController.loadPreview(params);
    } catch (e) {
      throw ImportController.annotateError(e, 'load_preview');
    }
    this.drawPreview(page || {});
  };

  const previewStep = async (fn) => {
    if (app.importBusy) return;
    app.importBusy = true;
    try { await fn(); } catch (err) { app.showImportError(err); } finally { app.importBusy = false; }
  };

  const dateTime = (payload) => {
    const raw = payload.start_time || payload.target_date;
    if (typeof raw !== 'string' || !raw) return { date: '', time: '' };
    const m = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})/.exec(raw);
    if (m) return { date: m[1], time: m[2] };
    return { date: raw.slice(0, 10), time: '' };
  };

  const cell = (label, value) => {
    const c = el('div', 'import-cell');
    const l = el('span', 'import-cell-label'); setKey(l, label);
    const v = el('span', 'import-cell-value');
    if (value === '' || value === undefined || value === null) setKey(v, 'tools.import.preview.not_set');
    else v.textContent = String(value);
    c.append(l, v);
    return c;
  };

  app.previewRow = function (item) {
    const payload = item && item.payload && typeof item.payload === 'object' ? item.payload : {};
    const row = el('li', 'import-row');
    const head = el('div', 'import-row-head');
    const title = payload.title || payload.name;
    const titleEl = el('strong', 'import-row-title');
    if (title) titleEl.textContent = String(title); else setKey(titleEl, 'tools.import.untitled');
    const no = el('span', 'import-row-no', `#${Math.max(1, Math.floor(Number(item.source_row_no)) || 1)}`);
    const statusKey = ['valid', 'duplicate', 'conflict', 'invalid'].includes(item.validation_status) ? item.validation_status : 'invalid';
    const badge = el('span', `import-badge is-${statusKey}`); setKey(badge, `tools.import.status.${statusKey}`);
    head.append(titleEl, no, badge);
    const dt = dateTime(payload);
    const entity = ['todo', 'schedule', 'habit', 'anniversary'].includes(item.target_entity) ? t(`tools.import.entity.${item.target_entity}`) : '';
    const source = ['pending', 'completed'].includes(payload.status) ? t(`tools.import.source_status.${payload.status}`) : '';
    const grid = el('div', 'import-row-grid');
    grid.append(
      cell('tools.import.preview.entity', entity),
      cell('tools.import.preview.date', dt.date),
      cell('tools.import.preview.time', dt.time),
      cell('tools.import.preview.list_note', payload.description || ''),
      cell('tools.import.preview.source_status', source));
    row.append(head, grid);
    return row;
  };

  app.drawPreview = function (page) {
    const summary = page.summary || {};
    const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
    const box = el('div', 'import-preview');
    const tabs = el('div', 'import-tabs');
    ENTITY_TABS.forEach((tab) => {
      const b = button(tab === this.previewEntity ? 'import-tab is-active' : 'import-tab',
        tab === 'all' ? 'tools.import.filter.all' : `tools.import.entity.${tab}`,
        () => previewStep(async () => {
          this.previewEntity = tab;
          this.previewCursor = null;
          this.previewHistory = [];
          await this.openPreview();
        }));
      tabs.appendChild(b);
    });
    const counts = { valid: n(summary.valid), duplicate: n(summary.duplicate), conflict: n(summary.conflict), invalid: n(summary.invalid) };
    const sum = el('p', 'import-summary', t('tools.import.preview_summary', counts));
    const safe = el('p', 'import-desc'); setKey(safe, 'tools.import.preview_safe');
    const list = el('ul', 'import-rows');
    (Array.isArray(page.items) ? page.items : []).slice(0, 100).forEach((item) => list.appendChild(this.previewRow(item || {})));
    const pager = el('div', 'import-pager');
    const prev = button('import-btn-ghost', 'tools.import.prev', () => previewStep(async () => {
      this.previewCursor = this.previewHistory.pop() || null;
      await this.openPreview();
    }));
    prev.disabled = this.previewHistory.length === 0;
    const pageNo = el('span', 'import-page', t('tools.import.page_count', { page: this.previewHistory.length + 1 }));
    const next = button('import-btn-ghost', 'tools.import.next', () => previewStep(async () => {
      this.previewHistory.push(this.previewCursor);
      this.previewCursor = page.next_cursor;
      await this.openPreview();
    }));
    next.disabled = !page.next_cursor;
    pager.append(prev, pageNo, next);
    const exec = button('import-btn-primary', 'tools.import.execute', () => this.confirmExecute(counts.valid));
    box.append(tabs, sum, safe, list, pager, exec);
    fill(box);
  };

  app.confirmExecute = async function (valid) {
    const ok = await window.ZDialog.confirm({
      title: t('tools.import.execute_confirm_title'),
      message: t('tools.import.execute_confirm_body', { count: valid }),
      confirmText: t('tools.import.execute'),
      cancelText: t('common.cancel'),
    });
    if (!ok || this.importBusy) return;
    await previewStep(async () => {
      let report;
      try {
        report = await this.importController.execute();
      } catch (e) {
        throw ImportController.annotateError(e, 'execute');
      }
      this.drawReport(report || {});
    });
  };

  app.drawReport = function (report) {
    this.setImportStep('report');
    const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
    const box = el('div', 'import-report');
    const title = el('h2', 'import-title'); setKey(title, 'tools.import.completed');
    const figures = el('div', 'import-figures');
    [['tools.import.created', report.created_count], ['tools.import.skipped', report.skipped_count],
      ['tools.import.failed_count', report.failed_count]].forEach(([key, v]) => {
      const f = el('div', 'import-figure');
      const label = el('span'); setKey(label, key);
      f.append(el('strong', null, n(v)), label);
      figures.appendChild(f);
    });
    const keep = el('p', 'import-desc'); setKey(keep, 'tools.import.report_retention');
    const deadline = Date.parse(report.rollback_deadline_at);
    const until = el('p', 'import-desc');
    // The deadline is written in the page's language, and again after a change of it.
    const drawUntil = () => {
      until.textContent = Number.isFinite(deadline)
        ? t('tools.rollback.available_until', { date: new Date(deadline).toLocaleString(window.I18n.get()) }) : '';
    };
    const onLanguage = () => {
      if (until.isConnected) drawUntil(); else window.removeEventListener('i18n:changed', onLanguage);
    };
    drawUntil();
    window.addEventListener('i18n:changed', onLanguage);
    const explain = el('p', 'import-desc'); setKey(explain, 'tools.rollback.explain');
    const undo = button('import-btn-danger', 'tools.rollback.action', () => this.undoImport(report, undo));
    undo.disabled = report.rollback_status !== 'available';
    const actions = el('div', 'import-actions');
    actions.append(undo,
      button('import-btn-ghost', 'tools.import.another', () => this.resetImport()),
      button('import-btn-primary', 'common.done', () => { this.resetImport(); this.navigate('home'); }));
    box.append(title, figures, keep, until, explain, actions);
    fill(box);
  };

  app.undoImport = async function (report, undo) {
    if (this.importBusy) return;
    const e = report.rollback_eligibility || {};
    const ok = await window.ZDialog.confirm({
      title: t('tools.rollback.confirm_title'),
      message: t('tools.rollback.confirm_body', { eligible: Number(e.eligible_count) || 0, modified: Number(e.modified_count) || 0 }),
      confirmText: t('tools.rollback.action'),
      cancelText: t('common.cancel'),
      danger: true,
    });
    if (!ok || this.importBusy) return;
    this.importBusy = true;
    try {
      const answer = await this.importController.rollback();
      if (answer && answer.status === 'rolled_back') toast('success', 'tools.rollback.success');
      else toast('success', 'tools.rollback.partial', { count: Number(answer && answer.skipped_modified_count) || 0 });
      undo.disabled = true;
    } catch (_) {
      toast('error', 'tools.rollback.failed');
    } finally {
      this.importBusy = false;
    }
  };

  // ---- the page-side probe ----

  const pickFile = () => new Promise((resolve, reject) => {
    const input = $('import-file');
    input.value = '';
    const done = () => {
      input.removeEventListener('change', onChange);
      input.removeEventListener('cancel', onCancel);
    };
    const onChange = () => {
      done();
      const f = input.files && input.files[0];
      if (f) resolve(f); else reject(coded('LOCAL_PROBE_CANCELLED'));
    };
    const onCancel = () => { done(); reject(coded('LOCAL_PROBE_CANCELLED')); };
    input.addEventListener('change', onChange);
    input.addEventListener('cancel', onCancel);
    input.click();
  });

  app.selectAndProbeInWorker = async function () {
    const file = await pickFile();
    this.showImportBusy();
    if (file.size > MAX_BYTES) throw coded('FILE_TOO_LARGE', 413);
    const buffer = await file.arrayBuffer();
    return new Promise((resolve, reject) => {
      const worker = new Worker('js/tools/import-worker.js');
      const end = () => { clearTimeout(timer); worker.terminate(); };
      const timer = setTimeout(() => { worker.terminate(); reject(coded('LOCAL_PROBE_TIMEOUT')); }, WORKER_TIMEOUT_MS);
      worker.onmessage = (e) => {
        end();
        const a = e.data || {};
        if (a.ok) { resolve(a.value); return; }
        const code = (a.error && a.error.code) || 'LOCAL_PROBE_FAILED';
        reject(coded(code, code === 'FILE_TOO_LARGE' || code === 'RECORD_LIMIT_EXCEEDED' ? 413 : 0));
      };
      worker.onerror = () => { end(); reject(coded('LOCAL_PROBE_FAILED')); };
      worker.postMessage({ name: file.name, size: file.size, buffer }, [buffer]);
    });
  };

  app.createImportController = async function () {
    this.importController = new ImportController({
      invoke,
      api: window.ToolsApi,
      onProgress: null,
      fallbackSelect: () => this.selectAndProbeInWorker(),
    });
    try {
      const off = await listen('import-probe-progress', (e) => this.onImportProgress(e));
      if (typeof off === 'function') this.importUnlisten = off;
    } catch (_) { /* the card works without progress */ }
  };

  app.bindImport = function () {
    this.resetImport();
  };
})();
