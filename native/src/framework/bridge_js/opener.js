// The opener plugin's page part. Links meant for a new window (target
// "_blank", or Ctrl/Shift held) to web, mail and phone addresses go to the
// system's default handler instead of this web view.
(function () {
  const host = window.__HOST__;
  if (!host || host.opener) return;
  const invoke = host.core.invoke;
  host.opener = {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', openWith ? { url: String(url), with: openWith } : { url: String(url) }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  };
  const external = ['http:', 'https:', 'mailto:', 'tel:'];
  // Bubble phase on window, so the page's own handlers have run first.
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const start = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    const link = start && start.closest ? start.closest('a[href]') : null;
    if (!link) return;
    if (!(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch (_) {
      return;
    }
    if (!external.includes(url.protocol)) return;
    e.preventDefault();
    host.opener.openUrl(url.href).catch(() => {});
  });
})();
