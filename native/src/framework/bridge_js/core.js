// The core of the host bridge. This file is one function expression: the
// backend calls it with the process's invoke key, this window's token and
// label, so the secrets live only in this closure and the top frame's page
// scripts, iframes and injected code cannot read them.
(function (KEY, TOKEN, LABEL) {
  'use strict';
  if (window.__HOST__ || location.origin !== 'norlet://localhost') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.norlet;
  if (!channel) return;
  // Taken now so a page that replaces these later cannot see or change calls.
  const send = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  // Taken now too: calls with bytes are posted to the program's own address.
  const post = window.fetch.bind(window);
  const CALL_URL = 'norlet://localhost/__norlet_call';
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const isBytes = (v) => v instanceof Uint8Array;
  const BlobType = window.Blob;
  const blobSlice = Function.prototype.call.bind(BlobType.prototype.slice);
  const blobBytes = Function.prototype.call.bind(BlobType.prototype.arrayBuffer);
  const isBlob = (v) => v instanceof BlobType;
  const isPosted = (v) => isBytes(v) || isBlob(v);
  // The native side checks the key in this header before it reads the body.
  const KEY_HEADER = 'X-Norlet-Key';
  // A file argument is read into the body a slice at a time, and a body is
  // posted in parts of a few slices (the header names each part's place).
  const SLICE = 1 << 20;
  const PART = 4 * SLICE;
  const PART_HEADER = 'X-Norlet-Part';
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  // A buffer done with is detached, so its memory goes now and not at the
  // next collection (these are the size of the file).
  const transfer = ArrayBuffer.prototype.transfer;
  const release = (buffer) => { if (typeof transfer === 'function' && buffer.byteLength) transfer.call(buffer, 0); };

  // Text both ways: an object transport would lose key order and hang on functions.
  // Arguments that are Uint8Array or Blob (a chosen File) travel as bytes
  // instead (posted beside the envelope), and the native side reads them as
  // arrays of byte values. `options.bytesAs` "blob" asks for the answer's byte
  // parts as Blob instead of Uint8Array: they then stay out of the page's memory.
  function invoke(cmd, args, options) {
    if (args && typeof args === 'object' && !Array.isArray(args) && !ArrayBuffer.isView(args) && !(args instanceof ArrayBuffer)
        && !isBlob(args) && Object.values(args).some(isPosted)) {
      return invokePosted(String(cmd), args, !!(options && options.bytesAs === 'blob'));
    }
    let envelope;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      envelope = { cmd: String(cmd), bytes: Array.from(bytes), key: KEY, token: TOKEN };
    } else {
      envelope = { cmd: String(cmd), args: args === undefined ? {} : args, key: KEY, token: TOKEN };
    }
    let text;
    try {
      text = stringify(envelope);
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return send(text).then((reply) => {
      const answer = typeof reply === 'string' ? parse(reply) : reply;
      if (answer && answer.ok) return answer.result;
      throw answer ? answer.error : 'no answer';
    });
  }

  // A response's body as one Blob, built as it arrives a slice at a time, so
  // the page holds no more than a slice of it at any moment.
  async function blobOf(res) {
    const reader = res.body.getReader();
    const pieces = [];
    let chunks = [];
    let held = 0;
    const flush = () => {
      pieces.push(new BlobType(chunks));
      // Only a chunk that is its whole buffer is the stream's own to let go.
      for (const c of chunks) if (c.byteOffset === 0 && c.byteLength === c.buffer.byteLength) release(c.buffer);
      chunks = [];
      held = 0;
    };
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      held += value.length;
      if (held >= SLICE) flush();
    }
    if (held) flush();
    return new BlobType(pieces);
  }

  // Body: the envelope's length (32 bits, little-endian), the envelope, the
  // bytes. Answer: the lengths of the answer's text and of its list of byte
  // parts ([[pointer, length], ...]), those texts, then the parts, which come
  // back as views of the one buffer (or slices of the one Blob) at their
  // places in the result.
  async function invokePosted(cmd, args, asBlobs) {
    const rest = {};
    const byteArgs = [];
    const parts = [];
    const sizeOf = (p) => (isBytes(p) ? p.length : p.size);
    for (const [k, v] of Object.entries(args)) {
      if (isPosted(v)) { byteArgs.push([k, sizeOf(v)]); parts.push(v); } else rest[k] = v;
    }
    let head;
    try {
      head = encoder.encode(stringify({ cmd, args: rest, key: KEY, token: TOKEN, byteArgs }));
    } catch (e) {
      throw String((e && e.message) || e);
    }
    // The body goes out in parts of at most PART bytes, each its own request
    // after the one before was taken, and each part's buffer is let go as its
    // request takes its copy: neither the page nor the web view holds it whole.
    const total = 4 + head.length + parts.reduce((n, p) => n + sizeOf(p), 0);
    const count = Math.ceil(total / PART);
    const id = Array.from(getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
    let index = 0;
    let sent = 0;
    let buffer = new Uint8Array(Math.min(PART, total));
    let fill = 0;
    let last = null;
    // A post that failed or was refused rejects as a lost call does.
    const answered = async (posting) => {
      let res;
      try {
        res = await posting;
      } catch (_) {
        throw 'no answer';
      }
      if (!res.ok) throw 'no answer';
      return res;
    };
    const send = async () => {
      const headers = { [KEY_HEADER]: KEY };
      if (count > 1) headers[PART_HEADER] = `${id} ${index} ${count}`;
      const posting = post(CALL_URL, { method: 'POST', headers, body: buffer });
      // The request took its copy of the body as it started; a body cut short
      // would be refused natively, never read as another call.
      release(buffer.buffer);
      index += 1;
      sent += fill;
      if (index === count) { last = posting; return; }
      await answered(posting);
      buffer = new Uint8Array(Math.min(PART, total - sent));
      fill = 0;
    };
    const put = async (bytes) => {
      for (let at = 0; at < bytes.length;) {
        const n = Math.min(bytes.length - at, buffer.length - fill);
        buffer.set(bytes.subarray(at, at + n), fill);
        fill += n;
        at += n;
        if (fill === buffer.length) await send();
      }
    };
    const length = new Uint8Array(4);
    new DataView(length.buffer).setUint32(0, head.length, true);
    await put(length);
    await put(head);
    for (const p of parts) {
      if (isBytes(p)) { await put(p); continue; }
      let slice;
      try {
        for (let from = 0; from < p.size; from += SLICE) {
          slice = await blobBytes(blobSlice(p, from, Math.min(p.size, from + SLICE)));
          if (slice.byteLength !== Math.min(SLICE, p.size - from)) throw new Error('the file changed while it was read');
          await put(new Uint8Array(slice));
          release(slice);
        }
      } catch (e) {
        throw typeof e === 'string' ? e : String((e && e.message) || e);
      }
    }
    const res = await answered(last);
    let answer;
    let list;
    let part;
    let offset;
    try {
      if (asBlobs) {
        const whole = await blobOf(res);
        const lengths = new DataView(await blobBytes(blobSlice(whole, 0, 8)));
        const textLength = lengths.getUint32(0, true);
        const listLength = lengths.getUint32(4, true);
        const texts = new Uint8Array(await blobBytes(blobSlice(whole, 8, 8 + textLength + listLength)));
        answer = parse(decoder.decode(texts.subarray(0, textLength)));
        list = parse(decoder.decode(texts.subarray(textLength)));
        part = (from, length) => blobSlice(whole, from, from + length);
        offset = 8 + textLength + listLength;
      } else {
        const buffer = await res.arrayBuffer();
        const view = new DataView(buffer);
        const textLength = view.getUint32(0, true);
        const listLength = view.getUint32(4, true);
        answer = parse(decoder.decode(new Uint8Array(buffer, 8, textLength)));
        list = parse(decoder.decode(new Uint8Array(buffer, 8 + textLength, listLength)));
        part = (from, length) => new Uint8Array(buffer, from, length);
        offset = 8 + textLength + listLength;
      }
    } catch (_) {
      throw 'no answer';
    }
    if (!answer || !answer.ok) throw answer ? answer.error : 'no answer';
    let result = answer.result;
    for (const [pointer, length] of list) {
      const bytes = part(offset, length);
      offset += length;
      const path = String(pointer).split('/').slice(1).map((p) => p.replace(/~1/g, '/').replace(/~0/g, '~'));
      if (!path.length) { result = bytes; continue; }
      let node = result;
      for (const key of path.slice(0, -1)) node = node == null ? node : node[key];
      if (node != null && typeof node === 'object') node[path[path.length - 1]] = bytes;
    }
    return result;
  }

  // ---- events ---------------------------------------------------------------
  const listeners = new Map();
  function deliver(event, payload) {
    for (const [id, l] of Array.from(listeners)) {
      if (l.event !== event) continue;
      try {
        l.handler({ event, id, payload, windowLabel: LABEL });
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, '__NORLET_EVENT__', { value: deliver });

  async function unlisten(event, eventId) {
    listeners.delete(eventId);
    await invoke('plugin:event|unlisten', { event, eventId });
  }
  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen', { event: String(event) });
    listeners.set(id, { event: String(event), handler });
    return () => { unlisten(String(event), id).catch(() => {}); };
  }
  async function once(event, handler) {
    let off = null;
    let done = false;
    off = await listen(event, (e) => {
      if (done) return;
      done = true;
      if (off) off();
      handler(e);
    });
    return off;
  }
  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  }
  function emitTo(target, event, payload) {
    const label = typeof target === 'string' ? target : (target && target.label) || '';
    return invoke('plugin:event|emit_to', { target: label, event: String(event), payload: payload === undefined ? null : payload });
  }
  const WindowEvents = {
    WINDOW_MOVED: 'norlet://window-moved',
    WINDOW_RESIZED: 'norlet://window-resized',
    WINDOW_FOCUS: 'norlet://window-focus',
  };

  // ---- dpi ------------------------------------------------------------------
  class LogicalPosition { constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; } }
  class PhysicalPosition {
    constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }
  class LogicalSize { constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; } }
  class PhysicalSize {
    constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }

  // ---- windows --------------------------------------------------------------
  function makeWindow(label) {
    const call = (cmd, extra) => invoke('plugin:window|' + cmd, Object.assign({ label }, extra || {}));
    const position = (cmd) => async () => { const p = await call(cmd); return new PhysicalPosition(p.x, p.y); };
    const size = (cmd) => async () => { const s = await call(cmd); return new PhysicalSize(s.width, s.height); };
    return {
      label,
      close: () => call('close'),
      hide: () => call('hide'),
      show: () => call('show'),
      setFocus: () => call('set_focus'),
      minimize: () => call('minimize'),
      unminimize: () => call('unminimize'),
      maximize: () => call('maximize'),
      unmaximize: () => call('unmaximize'),
      toggleMaximize: () => call('internal_toggle_maximize'),
      startDragging: () => call('start_dragging'),
      isVisible: () => call('is_visible'),
      isFocused: () => call('is_focused'),
      isMaximized: () => call('is_maximized'),
      isMinimized: () => call('is_minimized'),
      scaleFactor: () => call('scale_factor'),
      title: () => call('title'),
      outerPosition: position('outer_position'),
      innerPosition: position('inner_position'),
      outerSize: size('outer_size'),
      innerSize: size('inner_size'),
      // Not granted to pages; the refusal comes back from the gate.
      setTitle: (value) => call('set_title', { value: String(value) }),
      setPosition: (value) => call('set_position', { value }),
      setSize: (value) => call('set_size', { value }),
      setAlwaysOnTop: (value) => call('set_always_on_top', { value: !!value }),
      onMoved: (handler) => listen(WindowEvents.WINDOW_MOVED,
        (e) => handler(Object.assign({}, e, { payload: new PhysicalPosition(e.payload.x, e.payload.y) }))),
      onResized: (handler) => listen(WindowEvents.WINDOW_RESIZED,
        (e) => handler(Object.assign({}, e, { payload: new PhysicalSize(e.payload.width, e.payload.height) }))),
      onFocusChanged: (handler) => listen(WindowEvents.WINDOW_FOCUS, handler),
      listen: (event, handler) => listen(event, handler),
      once: (event, handler) => once(event, handler),
      emit: (event, payload) => emit(event, payload),
      emitTo: (target, event, payload) => emitTo(target, event, payload),
    };
  }
  const current = makeWindow(LABEL);
  const windowModule = {
    getCurrentWindow: () => current,
    getCurrent: () => current,
    getAllWindows: async () => (await invoke('plugin:window|get_all_windows')).map(makeWindow),
    Window: { getByLabel: async (label) => makeWindow(label) },
    LogicalPosition, PhysicalPosition, LogicalSize, PhysicalSize,
  };
  const webviewWindowModule = {
    getCurrentWebviewWindow: () => current,
    getCurrent: () => current,
    WebviewWindow: { getByLabel: async (label) => makeWindow(label) },
  };

  // ---- thin modules over their framework commands -----------------------------
  const module = (name, commands) => {
    const out = {};
    for (const [member, command] of Object.entries(commands)) {
      out[member] = (args) => invoke('plugin:' + name + '|' + command, args || {});
    }
    return out;
  };

  const host = {
    core: {
      invoke,
    },
    event: { listen, once, emit, emitTo, unlisten: (event, id) => unlisten(event, id), WindowEvent: WindowEvents },
    app: {
      getVersion: () => invoke('plugin:app|version'),
      getName: () => invoke('plugin:app|name'),
      getIdentifier: () => invoke('plugin:app|identifier'),
    },
    dpi: { LogicalPosition, PhysicalPosition, LogicalSize, PhysicalSize },
    window: windowModule,
    webviewWindow: webviewWindowModule,
    webview: Object.assign(module('webview', { getAllWebviews: 'get_all_webviews' }), {
      getCurrentWebview: () => current,
    }),
    image: module('image', { fromBytes: 'from_bytes', fromPath: 'from_path', create: 'new' }),
    menu: module('menu', { create: 'new', popup: 'popup' }),
    path: module('path', { join: 'join', dirname: 'dirname', basename: 'basename', resolveDirectory: 'resolve_directory' }),
    tray: module('tray', { create: 'new', getById: 'get_by_id', removeById: 'remove_by_id' }),
    mocks: { clearMocks: () => {} },
  };
  Object.defineProperty(window, '__HOST__', { value: host, enumerable: false, configurable: false, writable: false });
})
