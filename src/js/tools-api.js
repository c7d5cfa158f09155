/* The service's data-import API as the import card calls it. */
(function () {
  'use strict';

  function hex(n) { return Math.random().toString(16).slice(2) || String(n); }

  function idempotencyKey() {
    var c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return 'quon-' + c.randomUUID();
    return 'quon-' + Date.now() + '-' + hex(1) + '-' + hex(2);
  }

  function normalizeError(input) {
    var i = input || {};
    var status = Number(i.status);
    if (!isFinite(status)) status = 0;
    var body = i.body && typeof i.body === 'object' ? i.body : null;
    var message = '';
    var details;
    if (body) {
      if (typeof body.detail === 'string') message = body.detail;
      else if (Array.isArray(body.detail) && body.detail.length) {
        var first = body.detail[0];
        if (first && typeof first.msg === 'string') message = first.msg;
      }
      if (Array.isArray(body.detail)) details = body.detail;
    }
    var code = '';
    if (body) {
      var candidates = [body.error, body.code, body.error_class];
      for (var k = 0; k < candidates.length; k++) {
        if (typeof candidates[k] === 'string' && candidates[k]) { code = candidates[k]; break; }
      }
    }
    if (!message) message = (typeof i.message === 'string' && i.message) ? i.message : 'REQUEST_FAILED';
    return { status: status, code: code, message: message, details: details };
  }

  function thrown(info) {
    var n = normalizeError(info);
    var e = new Error(n.message);
    e.status = n.status;
    e.code = n.code;
    e.details = n.details;
    return e;
  }

  function base() {
    var api = window.API;
    var b = api && typeof api.baseURL === 'string' ? api.baseURL : '';
    return b.replace(/\/+$/, '');
  }

  function token() {
    var api = window.API;
    return api && typeof api.token === 'string' && api.token ? api.token : '';
  }

  function enc(id) { return encodeURIComponent(String(id == null ? '' : id)); }

  function query(params) {
    var p = params || {};
    var parts = [];
    Object.keys(p).forEach(function (k) {
      var v = p[k];
      if (v === undefined || v === null || v === '') return;
      parts.push(encodeURIComponent(k) + '=' + encodeURIComponent(String(v)));
    });
    return parts.length ? '?' + parts.join('&') : '';
  }

  function request(method, path, body, options) {
    var o = options || {};
    var headers = { 'Content-Type': 'application/json' };
    var t = token();
    // The token goes only to the service's own address, never to a page-relative one.
    var root = base();
    if (t && root) headers.Authorization = 'Bearer ' + t;
    if (o.idempotencyKey) headers['Idempotency-Key'] = o.idempotencyKey;
    var init = { method: method, headers: headers };
    if (body !== undefined) init.body = JSON.stringify(body);
    if (o.signal) init.signal = o.signal;
    var fetchFn = window.fetch;
    return Promise.resolve()
      .then(function () { return fetchFn(root + path, init); })
      .then(function (res) {
        return Promise.resolve(res.text ? res.text() : '').then(function (txt) {
          var data;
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
    var o = {};
    var src = options || {};
    Object.keys(src).forEach(function (k) { o[k] = src[k]; });
    if (!o.idempotencyKey) o.idempotencyKey = idempotencyKey();
    return o;
  }

  var JOBS = '/api/data-import/jobs';
  var BATCHES = '/api/data-import/batches';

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
      var b = body || {};
      return request('PUT', JOBS + '/' + enc(jobId) + '/mapping', { revision: b.revision, mappings: b.mappings }, options);
    },
    loadPreview: function (jobId, params, options) {
      return request('GET', JOBS + '/' + enc(jobId) + '/preview' + query(params), undefined, options);
    },
    execute: function (jobId, body, options) {
      var b = body || {};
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
