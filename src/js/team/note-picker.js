/* NotePicker: a searchable themed select of the user's notes with the
 * permission the other side gets ("view" or "edit") and a clear button.
 * Used by the dispatch page and the task detail's completion dialog. */
(() => {
  'use strict';

  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const str = (v) => (v === undefined || v === null ? '' : String(v));

  // opts: { load: () => Promise<notes answer>, emptyKey (first entry's text), onChange }
  const mount = (root, opts) => {
    const o = opts || {};
    root.classList.add('np');
    root.innerHTML = `
      <select class="np-select" data-quon-select-search=""></select>
      <div class="np-perm" hidden>
        <span class="np-perm-label"></span>
        <label class="np-perm-opt"><input type="radio" value="view" checked><span></span></label>
        <label class="np-perm-opt"><input type="radio" value="edit"><span></span></label>
      </div>`;
    const select = root.querySelector('.np-select');
    const perm = root.querySelector('.np-perm');
    const radios = [...perm.querySelectorAll('input')];
    const group = `np-${Math.random().toString(36).slice(2, 8)}`;
    radios.forEach((r) => { r.name = group; });
    let firstKey = '';
    // Every text of the picker, again after a language change; note titles stay.
    const label = () => {
      perm.querySelector('.np-perm-label').textContent = t('team.note.perm_label');
      perm.querySelectorAll('.np-perm-opt span')[0].textContent = t('team.note.perm_view');
      perm.querySelectorAll('.np-perm-opt span')[1].textContent = t('team.note.perm_edit');
      select.setAttribute('data-quon-select-search', t('team.note.search'));
      select.setAttribute('data-quon-select-empty', t('team.note.no_match'));
      if (firstKey && select.options[0]) select.options[0].textContent = t(firstKey);
      for (const opt of select.querySelectorAll('option[data-np-untitled]')) opt.textContent = t('team.note.untitled');
    };
    label();

    const single = (key) => {
      firstKey = key;
      select.innerHTML = '';
      const opt = document.createElement('option');
      opt.value = '';
      opt.textContent = t(key);
      select.appendChild(opt);
    };
    const changed = () => {
      const chosen = !!select.value;
      perm.hidden = !chosen;
      if (!chosen) radios[0].checked = true;
      if (o.onChange) o.onChange(api.value());
      if (window.QuonSelect) window.QuonSelect.sync(select);
    };
    select.addEventListener('change', changed);
    radios.forEach((r) => r.addEventListener('change', () => { if (o.onChange) o.onChange(api.value()); }));

    const api = {
      select,
      async load() {
        single('team.note.loading');
        select.disabled = true;
        let items;
        try {
          const answer = await o.load();
          items = Array.isArray(answer) ? answer : (answer && Array.isArray(answer.items) ? answer.items : []);
        } catch (_) {
          single('team.note.load_failed');
          if (window.QuonSelect) window.QuonSelect.sync(select);
          return false;
        }
        single(items.length ? o.emptyKey : 'team.note.none');
        select.options[0].setAttribute('data-quon-placeholder', '1');
        for (const n of items) {
          const opt = document.createElement('option');
          opt.value = str(n.id);
          opt.textContent = str(n.title).trim() || t('team.note.untitled');
          if (!str(n.title).trim()) opt.setAttribute('data-np-untitled', '');
          opt.setAttribute('data-quon-search', `${str(n.title)} ${str(n.plain_preview)}`.toLowerCase());
          select.appendChild(opt);
        }
        select.disabled = false;
        if (window.QuonSelect) {
          window.QuonSelect.enhance(select);
          window.QuonSelect.sync(select);
        }
        return true;
      },
      value() {
        const noteId = select.value || '';
        const p = radios.find((r) => r.checked);
        return { noteId, permission: noteId ? (p ? p.value : 'view') : null };
      },
      reset() {
        select.value = '';
        changed();
      },
    };
    if (window.QuonSelect && window.QuonSelect.enhance) window.QuonSelect.enhance(select);
    window.addEventListener('i18n:changed', () => {
      label();
      if (window.QuonSelect) window.QuonSelect.sync(select);
    });
    return api;
  };

  window.NotePicker = Object.freeze({ mount });
})();
