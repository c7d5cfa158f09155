/* A setting that could not be written (full disk, storage quota, a refused
 * native write) says so once: one toast per failure episode, which ends at the
 * next write that succeeds. Writers report through `failed` and `written`. */
(() => {
  'use strict';
  let failing = false;

  const t = (key) => (window.I18n ? window.I18n.t(key) : key);

  const failed = (what, err) => {
    console.error('[Settings] write failed:', what, err && (err.name || err.message || err));
    if (failing) return;
    failing = true;
    const z = window.ZToast || window.Toast;
    if (z && typeof z.show === 'function') z.show(t('settings.write_failed'), 'error');
  };

  const written = () => { failing = false; };

  // localStorage.setItem that reports its outcome; answers whether it was kept.
  const store = (key, value) => {
    try {
      window.localStorage.setItem(key, String(value));
    } catch (e) {
      failed(key, e);
      return false;
    }
    written();
    return true;
  };

  window.WriteFailure = Object.freeze({ failed, written, store });
})();
