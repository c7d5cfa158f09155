/* DispatchAttachments: the files a dispatch carries (at most three, 10 MiB
 * each, 30 MiB in all), uploaded while the owner writes. Each refusal and
 * failure reaches the page's onError as a text key with its values. */
(() => {
  'use strict';

  const MIB = 1024 * 1024;
  const MAX_COUNT = 3;
  const MAX_SINGLE = 10 * MIB;
  const MAX_TOTAL = 30 * MIB;
  const UPLOAD_PATH = '/api/dispatch/attachments';
  const DOC = ['application/pdf', 'application/msword',
    'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'application/vnd.ms-powerpoint',
    'application/vnd.openxmlformats-officedocument.presentationml.presentation'];
  const SHEET = ['application/vnd.ms-excel', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'text/csv'];

  const formatSize = (bytes) => {
    const n = Number(bytes) || 0;
    return n >= MIB ? `${(n / MIB).toFixed(1)} MB` : `${Math.round(n / 1024)} KB`;
  };

  const kindForMime = (mime) => {
    const m = String(mime || '').toLowerCase();
    if (m.startsWith('image/')) return 'image';
    if (DOC.includes(m)) return 'doc';
    if (SHEET.includes(m)) return 'sheet';
    if (m === 'text/plain') return 'text';
    return null;
  };

  const payloadFrom = (items) => (items || [])
    .filter((it) => it.status === 'done' && it.oss_key)
    .map((it) => ({ oss_key: it.oss_key, file_name: it.file_name, mime_type: it.mime_type || null,
      size_bytes: it.size_bytes, kind: it.kind }));

  // A list-valued detail (field errors) is no message to show.
  const errorText = (body, status) => {
    if (body && typeof body.detail === 'string' && body.detail) return body.detail;
    if (body && typeof body.message === 'string' && body.message) return body.message;
    return `HTTP ${status}`;
  };

  const newId = () => `a${Date.now()}${Math.random().toString(36).slice(2, 7).padEnd(5, '0')}`;

  const createStore = (options) => {
    const o = options || {};
    const changed = () => { if (o.onChange) o.onChange(store); };
    const refuse = (key, values) => { if (o.onError) o.onError(key, values || {}); return false; };
    const kept = new Map();  // id -> { file, abort }

    const upload = async (item) => {
      const entry = kept.get(item.id);
      if (!entry) return;
      if (entry.abort) entry.abort.abort();
      const abort = new AbortController();
      entry.abort = abort;
      item.status = 'uploading';
      item.progress = 10;
      item.error_msg = '';
      changed();
      const base = String((o.getBaseURL && o.getBaseURL()) || '').replace(/\/+$/, '');
      const token = o.getToken ? o.getToken() : '';
      const form = new FormData();
      form.append('file', entry.file, item.file_name);
      form.append('kind', item.kind);
      let answer;
      try {
        const res = await fetch(base + UPLOAD_PATH, {
          method: 'POST', body: form, signal: abort.signal,
          headers: token ? { Authorization: `Bearer ${token}` } : {},
        });
        let body = null;
        try { body = await res.json(); } catch (_) { body = null; }
        if (!res.ok) throw new Error(errorText(body, res.status));
        answer = body || {};
      } catch (err) {
        // A removed item or a newer upload of the same item owns the outcome.
        if (abort.signal.aborted || !kept.has(item.id) || kept.get(item.id).abort !== abort) return;
        item.status = 'error';
        item.error_msg = String(window.PageKit.errorText(err) || err);
        changed();
        refuse('dispatch.attach.upload_failed', { msg: item.error_msg });
        return;
      }
      if (!kept.has(item.id) || kept.get(item.id).abort !== abort) return;
      kept.get(item.id).abort = null;
      item.oss_key = answer.oss_key;
      item.signed_url = answer.signed_url;
      if (answer.mime_type) item.mime_type = answer.mime_type;
      if (answer.file_name) item.file_name = answer.file_name;
      item.progress = 100;
      item.status = 'done';
      changed();
    };

    const store = {
      items: [],
      totalSize: () => store.items.reduce((sum, it) => sum + (Number(it.size_bytes) || 0), 0),
      hasUploading: () => store.items.some((it) => it.status === 'uploading'),
      hasFailed: () => store.items.some((it) => it.status === 'error'),
      payload: () => payloadFrom(store.items),
      // The checks run in this order, all before any upload.
      add(file) {
        if (!file) return false;
        if (store.items.length >= MAX_COUNT) return refuse('dispatch.attach.max_count');
        const kind = kindForMime(file.type);
        if (!kind) return refuse('dispatch.attach.bad_type');
        const size = Number(file.size) || 0;
        if (size > MAX_SINGLE) return refuse('dispatch.attach.too_big', { size: formatSize(size) });
        const left = MAX_TOTAL - store.totalSize();
        if (size > left) return refuse('dispatch.attach.quota', { left: formatSize(Math.max(0, left)) });
        const item = { id: newId(), file_name: file.name || 'attachment', size_bytes: size, mime_type: file.type || '',
          kind, status: 'uploading', progress: 0, error_msg: '' };
        store.items.push(item);
        kept.set(item.id, { file, abort: null });
        upload(item);
        return true;
      },
      remove(id) {
        const entry = kept.get(id);
        if (entry && entry.abort) entry.abort.abort();
        kept.delete(id);
        store.items = store.items.filter((it) => it.id !== id);
        changed();
      },
      retry(id) {
        const item = store.items.find((it) => it.id === id);
        if (item && item.status === 'error') upload(item);
      },
      reset() {
        for (const entry of kept.values()) if (entry.abort) entry.abort.abort();
        kept.clear();
        store.items = [];
        changed();
      },
    };
    return store;
  };

  window.DispatchAttachments = Object.freeze({ MAX_SINGLE, MAX_TOTAL, MAX_COUNT, formatSize, kindForMime, payloadFrom,
    createStore });
})();
