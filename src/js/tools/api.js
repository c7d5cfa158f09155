/* The service's data-import API as the import card calls it. */
(() => {
  'use strict';

  function hex(n) { return Math.random().toString(16).slice(2) || String(n); }

  function idempotencyKey() {
    const c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return 'quon-' + c.randomUUID();
    return 'quon-' + Date.now() + '-' + hex(1) + '-' + hex(2);
  }

  function normalizeError(input) {
    const i = input || {};
    let status = Number(i.status);
    if (!isFinite(status)) status = 0;
    const body = i.body && typeof i.body === 'object' ? i.body : null;
    let message = '';
    let details;
    if (body) {
      if (typeof body.detail === 'string') message = body.detail;
      else if (Array.isArray(body.detail) && body.detail.length) {
        const first = body.detail[0];
        if (first && typeof first.msg === 'string') message = first.msg;
      }
      if (Array.isArray(body.detail)) details = body.detail;
    }
    let code = '';
    if (body) {
      const candidates = [body.error, body.code, body.error_class];
      for (let k = 0; k < candidates.length; k++) {
        if (typeof candidates[k] === 'string' && candidates[k]) { code = candidates[k]; break; }
      }
    }
    if (!message) message = (typeof i.message === 'string' && i.message) ? i.message : 'REQUEST_FAILED';
    return { status: status, code: code, message: message, details: details };
  }

  function thrown(info) {
    const n = normalizeError(info);
    const e = new Error(n.message);
    e.status = n.status;
    e.code = n.code;
    e.details = n.details;
    return e;
  }

  function base() {
    let api = window.API;
    let b = api && typeof api.baseURL === 'string' ? api.baseURL : '';
    return b.replace(/\/+$/, '');
  }

  function token() {
    let api = window.API;
    return api && typeof api.token === 'string' && api.token ? api.token : '';
  }

  function enc(id) { return encodeURIComponent(String(id == null ? '' : id)); }

  function query(params) {
    const p = params || {};
    const parts = [];
    Object.keys(p).forEach(function (k) {
      const v = p[k];
      if (v === undefined || v === null || v === '') return;
      parts.push(encodeURIComponent(k) + '=' + encodeURIComponent(String(v)));
    });
    return parts.length ? '?' + parts.join('&') : '';
  }

  function request(method, path, body, options) {
    let o = options || {};
    const headers = { 'Content-Type': 'application/json' };
    const t = token();
    // The token goes only to the service's own address, never to a page-relative one.
    const root = base();
    if (t && root) headers.Authorization = 'Bearer ' + t;
    if (o.idempotencyKey) headers['Idempotency-Key'] = o.idempotencyKey;
    const init = { method: method, headers: headers };
    if (body !== undefined) init.body = JSON.stringify(body);
    if (o.signal) init.signal = o.signal;
    const fetchFn = window.fetch;
    return Promise.resolve()
      .then(function () { return fetchFn(root + path, init); })
      .then(function (res) {
        return Promise.resolve(res.text ? res.text() : '').then(function (txt) {
          let data;
          try { data = txt ? JSON.parse(txt) : {}; } catch (_) { data = {}; }
          if (data === null || typeof data !== 'object') data = data === null ? {} : data;
          if (!res.ok) throw thrown({ status: res.status, body: data });
          return data;
        }, function () {
          if (!res.ok) throw thrown({ status: res.status, body: {} });
          return {};
        });
      }, function (err) {
        throw thrown({ status: 0, message: err && err.message ? String(err.message) : String(err) });
      });
  }

  function keyed(options) {
    let o = {};
    const src = options || {};
    Object.keys(src).forEach(function (k) { o[k] = src[k]; });
    if (!o.idempotencyKey) o.idempotencyKey = idempotencyKey();
    return o;
  }

  const JOBS = '/api/data-import/jobs';
  const BATCHES = '/api/data-import/batches';

  window.ToolsApi = Object.freeze({
    normalizeError: normalizeError,
    idempotencyKey: idempotencyKey,
    createJob: function (input, options) { return request('POST', JOBS, input, keyed(options)); },
    listJobs: function (params, options) { return request('GET', JOBS + query(params), undefined, options); },
    getJob: function (jobId, options) { return request('GET', JOBS + '/' + enc(jobId), undefined, options); },
    requestAiMapping: function (jobId, body, options) {
      return request('POST', JOBS + '/' + enc(jobId) + '/ai-mapping', body, options);
    },
    saveMapping: function (jobId, body, options) {
      let b = body || {};
      return request('PUT', JOBS + '/' + enc(jobId) + '/mapping', { revision: b.revision, mappings: b.mappings }, options);
    },
    loadPreview: function (jobId, params, options) {
      return request('GET', JOBS + '/' + enc(jobId) + '/preview' + query(params), undefined, options);
    },
    execute: function (jobId, body, options) {
      let b = body || {};
      return request('POST', JOBS + '/' + enc(jobId) + '/execute',
        { revision: b.revision, selected_only: b.selected_only }, keyed(options));
    },
    cancelJob: function (jobId, input, options) {
      return request('POST', JOBS + '/' + enc(jobId) + '/cancel', input, options);
    },
    getReport: function (batchId, options) {
      return request('GET', BATCHES + '/' + enc(batchId) + '/report', undefined, options);
    },
    rollback: function (batchId, input, options) {
      return request('POST', BATCHES + '/' + enc(batchId) + '/rollback',
        input || { confirm_modified_items_are_skipped: true }, keyed(options));
    }
  });
})();
