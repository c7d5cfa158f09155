/* TeamEmbed: the team switcher and the more-menu as overlays that own the
 * Escape key, and what the page does as the day widget's team tab: handing
 * keyboard input over to text fields, forwarding header drags, and
 * reporting its list's scroll metrics to the host's one scrollbar. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const $ = (id) => document.getElementById(id);
  const INPUT_RELEASE_MS = 150;
  const MIN_THUMB = 32;
  const ESC_OWNER = 'team-overlays';
  const start = window.__TEAM_START__ || {};
  const embedded = () => !!start.embedded;

  // ---- overlays -------------------------------------------------------------

  let escapeHeld = false;
  const overlayOpen = () => !$('tp-team-dropdown').hidden || !$('tp-more-menu').hidden;
  // An invisible layer under an open menu takes the click outside it.
  const catcher = () => {
    let c = $('tp-catcher');
    if (!c) {
      c = document.createElement('div');
      c.id = 'tp-catcher';
      c.className = 'tp-catcher';
      c.hidden = true;
      c.addEventListener('click', () => closeOverlays(false));
      $('tp-shell').appendChild(c);
    }
    return c;
  };
  const syncEscape = () => {
    const want = overlayOpen();
    catcher().hidden = !want;
    if (want === escapeHeld || !embedded()) return;
    escapeHeld = want;
    kit.invoke('set_notify_center_escape_active', { active: want, owner: ESC_OWNER }).catch(() => {});
  };
  // Closes both; true when one was open. The focus goes back to its button.
  const closeOverlays = (refocus) => {
    const drop = $('tp-team-dropdown');
    const menu = $('tp-more-menu');
    const was = !drop.hidden ? 'tp-team-switch' : !menu.hidden ? 'tp-more-btn' : null;
    drop.hidden = true;
    menu.hidden = true;
    syncEscape();
    if (was && refocus !== false) { try { $(was).focus(); } catch (_) { /* gone */ } }
    return !!was;
  };
  const toggle = (id) => {
    const box = $(id);
    const open = box.hidden;
    closeOverlays(false);
    box.hidden = !open;
    syncEscape();
  };
  const fillMenu = () => {
    const menu = $('tp-more-menu');
    menu.textContent = '';
    const items = window.TeamManage && window.TeamPanelV2
      ? window.TeamManage.menuItems(window.TeamPanelV2.state(), {}) : [];
    for (const item of items) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'tp-menu-item';
      b.dataset.action = item.id;
      b.textContent = item.label;
      if (item.badge) {
        const badge = document.createElement('span');
        badge.className = 'tp-badge';
        badge.textContent = item.badge;
        b.appendChild(badge);
      }
      b.addEventListener('click', () => { closeOverlays(false); item.run(); });
      menu.appendChild(b);
    }
  };

  // ---- input hand-over ------------------------------------------------------

  const editable = (node) => !!node && node.nodeType === 1 &&
    (node.tagName === 'INPUT' || node.tagName === 'TEXTAREA' || node.isContentEditable);
  let releaseTimer = null;
  let inputActive = false;
  const installInputHandOver = () => {
    document.addEventListener('focusin', (e) => {
      if (!editable(e.target)) return;
      if (releaseTimer) { clearTimeout(releaseTimer); releaseTimer = null; }
      if (inputActive) return;
      inputActive = true;
      kit.invoke('activate_desktop_day_for_input', {}).catch(() => {});
    });
    document.addEventListener('focusout', (e) => {
      if (!editable(e.target)) return;
      if (releaseTimer) clearTimeout(releaseTimer);
      releaseTimer = setTimeout(() => {
        releaseTimer = null;
        if (editable(document.activeElement)) return;
        inputActive = false;
        kit.invoke('deactivate_desktop_day', {}).catch(() => {});
      }, INPUT_RELEASE_MS);
    });
  };

  // ---- header drag ----------------------------------------------------------

  const NOT_DRAG = 'button, .tp-team-name, .tp-count, .tp-team, .tp-actions, .tp-menu, .tp-dropdown, input, select';
  const post = (msg) => { try { window.parent.postMessage(msg, window.location.origin); } catch (_) { /* no host */ } };
  const installDrag = () => {
    const head = $('tp-header');
    let dragging = false;
    const send = (phase, e) => post({ __widgetDrag: phase, x: e.screenX, y: e.screenY });
    head.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || (e.target.closest && e.target.closest(NOT_DRAG))) return;
      dragging = true;
      try { head.setPointerCapture(e.pointerId); } catch (_) { /* not capturable */ }
      send('start', e);
    });
    head.addEventListener('pointermove', (e) => { if (dragging) send('move', e); });
    const end = (e) => {
      if (!dragging) return;
      dragging = false;
      try { head.releasePointerCapture(e.pointerId); } catch (_) { /* released */ }
      send('end', e);
    };
    head.addEventListener('pointerup', end);
    head.addEventListener('pointercancel', end);
  };

  // ---- scrollbar ------------------------------------------------------------

  const metrics = () => {
    const list = $('tp-list');
    const scrollHeight = list.scrollHeight || 0;
    const clientHeight = list.clientHeight || 0;
    const visible = scrollHeight - clientHeight > 1;
    const trackTop = list.offsetTop || 0;
    const trackHeight = clientHeight;
    return { __widgetScroll: true, tab: 'team', visible, scrollTop: list.scrollTop || 0, scrollHeight, clientHeight,
      trackTop, trackHeight, thumbHeight: visible ? Math.max(MIN_THUMB, Math.round(trackHeight * clientHeight / scrollHeight)) : 0 };
  };
  const reportScroll = () => { if (embedded()) post(metrics()); };

  const onHostMessage = (d) => {
    if (d.type === 'widget-scroll-set') {
      const top = Number(d.scrollTop);
      if (!Number.isNaN(top)) $('tp-list').scrollTop = top;
      reportScroll();
    } else if (d.type === 'widget-scroll-request') {
      post(metrics());
    }
  };

  const install = () => {
    $('tp-team-switch').addEventListener('click', (e) => { e.stopPropagation(); toggle('tp-team-dropdown'); });
    $('tp-more-btn').addEventListener('click', (e) => { e.stopPropagation(); fillMenu(); toggle('tp-more-menu'); });
    const outside = (e) => {
      const inside = e.target && e.target.closest && e.target.closest('#tp-more-menu, #tp-more-btn, #tp-team-dropdown, #tp-team-switch');
      if (!inside) closeOverlays(false);
    };
    document.addEventListener('pointerdown', outside);
    try {
      if (embedded() && window.parent !== window && window.parent.location.origin === window.location.origin) {
        window.parent.document.addEventListener('pointerdown', () => closeOverlays(false));
      }
    } catch (_) { /* a host of another origin */ }
    document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && closeOverlays(true)) e.preventDefault(); });
    if (!embedded()) return;
    installInputHandOver();
    installDrag();
    $('tp-list').addEventListener('scroll', reportScroll);
    window.addEventListener('resize', reportScroll);
  };

  window.__teamHandleEscape = () => closeOverlays(true);
  window.TeamEmbed = { install, reportScroll, onHostMessage, closeOverlays, metrics };
})();
