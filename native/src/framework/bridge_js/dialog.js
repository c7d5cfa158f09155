// The dialog plugin's page part. It also replaces alert (a native message box
// the page does not wait for) and confirm (a promise instead of the choice).
(function () {
  const host = window.__HOST__;
  if (!host || host.dialog) return;
  const invoke = host.core.invoke;
  const options = (o) => (typeof o === 'string' ? { title: o } : o || {});
  host.dialog = {
    message: (message, o) => invoke('plugin:dialog|message', Object.assign({ message: String(message) }, options(o))),
    ask: (message, o) => invoke('plugin:dialog|ask', Object.assign({ message: String(message) }, options(o))),
    confirm: (message, o) => invoke('plugin:dialog|confirm', Object.assign({ message: String(message) }, options(o))),
    open: (o) => invoke('plugin:dialog|open', { options: o || {} }),
    save: (o) => invoke('plugin:dialog|save', { options: o || {} }),
  };
  window.alert = function (message) {
    host.dialog.message(message === undefined ? '' : String(message)).catch(() => {});
  };
  window.confirm = async function (message) {
    return host.dialog.confirm(message === undefined ? '' : String(message));
  };
})();
