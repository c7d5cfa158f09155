(function () {
  const host = window.__HOST__;
  if (!host || host.store) return;
  const invoke = host.core.invoke;
  const wrap = (rid) => {
    const call = (cmd, extra) => invoke('plugin:store|' + cmd, Object.assign({ rid }, extra || {}));
    return {
      rid,
      get: (key) => call('get', { key }),
      set: (key, value) => call('set', { key, value }),
      has: (key) => call('has', { key }),
      delete: (key) => call('delete', { key }),
      keys: () => call('keys'),
      values: () => call('values'),
      entries: () => call('entries'),
      length: () => call('length'),
      clear: () => call('clear'),
      reset: () => call('reset'),
      reload: () => call('reload'),
      save: () => call('save'),
    };
  };
  host.store = {
    load: async (path, options) => wrap(await invoke('plugin:store|load', Object.assign({ path }, options || {}))),
    getStore: async (path) => {
      const rid = await invoke('plugin:store|get_store', { path });
      return rid === null || rid === undefined ? null : wrap(rid);
    },
  };
})();
