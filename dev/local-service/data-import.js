'use strict';
// The service's data-import API as the tools page's import card uses it: jobs
// with revisions, a paged preview with a cursor, execute, report and rollback.
// `state.importFail` maps a route name (create, mapping, preview, execute,
// rollback) to a status to answer once, such as 409 or 413. Every
// Idempotency-Key the page sends is kept in `state.idempotencyKeys`.
const crypto = require('node:crypto');

const PAGE_SIZE_MAX = 100;

function createDataImport(state) {
  state.importJobs = new Map();
  state.importBatches = new Map();
  state.importFail = {};
  state.idempotencyKeys = [];

  const failOnce = (name) => {
    const status = state.importFail[name];
    if (!status) return null;
    delete state.importFail[name];
    return [status, { detail: `failed on request (${status})`, code: `FAKE_${status}` }];
  };

  const previewItem = (draft, i) => ({
    payload: draft.payload || {},
    source_row_no: draft.source_row_no || i + 1,
    target_entity: draft.target_entity || 'todo',
    validation_status: draft.payload && draft.payload.title ? 'valid' : 'invalid',
  });

  // Answers [status, body] for a /api/data-import path, or null for another path.
  return function handle(req, body, url) {
    const m = /^\/api\/data-import\/(jobs|batches)(?:\/([^/]+))?(?:\/([a-z-]+))?$/.exec(url.pathname);
    if (!m) return null;
    const key = req.headers['idempotency-key'];
    if (key) state.idempotencyKeys.push({ path: url.pathname, key });
    const [, kind, rawId, action] = m;
    const id = rawId === undefined ? undefined : decodeURIComponent(rawId);
    const route = `${req.method} ${kind}${id === undefined ? '' : '/:id'}${action ? '/' + action : ''}`;

    if (route === 'POST jobs') {
      const failed = failOnce('create');
      if (failed) return failed;
      const job = { id: 'job-' + crypto.randomBytes(4).toString('hex'), revision: 1, input: body, mappings: [] };
      state.importJobs.set(job.id, job);
      return [201, { id: job.id, revision: job.revision, status: 'draft' }];
    }
    if (route === 'GET jobs') return [200, { items: [...state.importJobs.values()].map((j) => ({ id: j.id, revision: j.revision })) }];
    if (kind === 'jobs') {
      const job = state.importJobs.get(id);
      if (!job) return [404, { detail: 'job not found' }];
      if (route === 'GET jobs/:id') return [200, { id: job.id, revision: job.revision }];
      if (route === 'PUT jobs/:id/mapping' || route === 'POST jobs/:id/ai-mapping') {
        const failed = failOnce(action === 'mapping' ? 'mapping' : 'ai');
        if (failed) return failed;
        if (Number(body.revision) !== job.revision) return [409, { detail: 'revision mismatch', code: 'REVISION_CONFLICT' }];
        if (action === 'mapping') job.mappings = body.mappings || [];
        job.revision += 1;
        return [200, { revision: job.revision }];
      }
      if (route === 'GET jobs/:id/preview') {
        const failed = failOnce('preview');
        if (failed) return failed;
        const want = url.searchParams.get('target_entity');
        const limit = Math.min(PAGE_SIZE_MAX, Math.max(1, Number(url.searchParams.get('limit')) || 50));
        const start = Math.max(0, Number(url.searchParams.get('cursor')) || 0);
        const all = (job.input.drafts || []).map(previewItem).filter((x) => !want || x.target_entity === want);
        const summary = { valid: 0, duplicate: 0, conflict: 0, invalid: 0 };
        for (const x of all) summary[x.validation_status] += 1;
        const next = start + limit < all.length ? String(start + limit) : null;
        return [200, { items: all.slice(start, start + limit), summary, next_cursor: next }];
      }
      if (route === 'POST jobs/:id/execute') {
        const failed = failOnce('execute');
        if (failed) return failed;
        if (Number(body.revision) !== job.revision) return [409, { detail: 'revision mismatch', code: 'REVISION_CONFLICT' }];
        const items = (job.input.drafts || []).map(previewItem);
        const created = items.filter((x) => x.validation_status === 'valid').length;
        const batch = { batch_id: 'batch-' + crypto.randomBytes(4).toString('hex'), created_count: created,
          skipped_count: 0, failed_count: items.length - created, rollback_status: 'available',
          rollback_deadline_at: new Date(Date.now() + 7 * 86400000).toISOString(),
          rollback_eligibility: { eligible_count: created, modified_count: 0 } };
        state.importBatches.set(batch.batch_id, batch);
        return [200, batch];
      }
      if (route === 'POST jobs/:id/cancel') return [200, { id: job.id, status: 'cancelled' }];
    }
    if (kind === 'batches') {
      const batch = state.importBatches.get(id);
      if (!batch) return [404, { detail: 'batch not found' }];
      if (route === 'GET batches/:id/report') return [200, batch];
      if (route === 'POST batches/:id/rollback') {
        const failed = failOnce('rollback');
        if (failed) return failed;
        batch.rollback_status = 'rolled_back';
        return [200, { status: 'rolled_back', skipped_modified_count: 0 }];
      }
    }
    return [404, { detail: 'Not Found' }];
  };
}

module.exports = { createDataImport };
