// The framework's drag script: a left press on an element marked as a drag
// region moves the window; a left double press toggles maximize.
(function () {
  const host = window.__HOST__;
  if (!host || window.__NORLET_DRAG__) return;
  Object.defineProperty(window, '__NORLET_DRAG__', { value: true });
  const ATTRIBUTE = 'data-norlet-drag-region';
  const invoke = host.core.invoke;
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const el = e.target;
    if (!el || el.nodeType !== 1 || !el.hasAttribute(ATTRIBUTE)) return;
    if (el.getAttribute(ATTRIBUTE) === 'false') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const command = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(command).catch(() => {});
  });
})();
