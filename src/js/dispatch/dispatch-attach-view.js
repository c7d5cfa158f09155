/* DispatchAttachView: the attachment card of the dispatch page: meta line,
 * quota bar and one row per item with retry and delete. */
(() => {
  'use strict';

  const D = window.DispatchAttachments;
  const t = (k, v) => window.I18n.t(k, v);
  const ICONS = { image: '🖼️', doc: '📄', sheet: '📊', text: '📝' };

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  const stateText = (it) => {
    if (it.status === 'done') return t('dispatch.attach.done');
    if (it.status === 'error') return t('dispatch.attach.failed');
    return `${it.progress || 0}%`;
  };

  // parts: { meta, bar, list, add }
  const render = (parts, store) => {
    const used = store.items.filter((it) => it.status === 'done').reduce((s, it) => s + (Number(it.size_bytes) || 0), 0);
    parts.meta.textContent = `${store.items.length}/${D.MAX_COUNT} ${used
      ? t('dispatch.attach.meta_used', { used: D.formatSize(used) }) : t('dispatch.attach.meta_max')}`;
    const ratio = used / D.MAX_TOTAL;
    parts.bar.style.width = `${Math.min(100, Math.round(ratio * 100))}%`;
    parts.bar.classList.toggle('warn', ratio >= 0.6 && ratio < 0.9);
    parts.bar.classList.toggle('error', ratio >= 0.9);
    parts.add.disabled = store.items.length >= D.MAX_COUNT;
    parts.list.textContent = '';
    for (const it of store.items) {
      const row = el('div', `dp-att-row ${it.status}`);
      row.dataset.id = it.id;
      row.appendChild(el('span', 'dp-att-icon', ICONS[it.kind] || ICONS.doc));
      const main = el('div', 'dp-att-main');
      const name = el('div', 'dp-att-name', it.file_name);
      name.title = it.file_name;
      main.appendChild(name);
      main.appendChild(el('div', 'dp-att-sub', `${D.formatSize(it.size_bytes)} · ${stateText(it)}`));
      const prog = el('div', 'dp-att-prog');
      const fill = el('div', 'dp-att-prog-fill');
      fill.style.width = `${it.status === 'error' ? 100 : it.progress || 0}%`;
      prog.appendChild(fill);
      main.appendChild(prog);
      row.appendChild(main);
      if (it.status === 'error') {
        const retry = el('button', 'dp-link dp-att-retry', t('dispatch.attach.retry'));
        retry.type = 'button';
        retry.addEventListener('click', () => store.retry(it.id));
        row.appendChild(retry);
      }
      const del = el('button', 'dp-link dp-att-del', t('dispatch.attach.delete'));
      del.type = 'button';
      del.addEventListener('click', () => store.remove(it.id));
      row.appendChild(del);
      parts.list.appendChild(row);
    }
  };

  window.DispatchAttachView = Object.freeze({ render });
})();
