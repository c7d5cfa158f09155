/* The note editor's outline of headings beside the document. */
(() => {
  'use strict';

  const { FLASH_MS, outlineOf } = window.NoteToolDefs;
  const attach = (ctx) => {
    const { $, content } = ctx;
    const refreshOutline = () => {
      const list = $('ne-outline');
      const heads = outlineOf(content);
      $('ne-outline-card').hidden = heads.length === 0;
      list.textContent = '';
      for (const h of heads) {
        const li = document.createElement('li');
        li.className = `ne-outline-h${h.level}`;
        li.textContent = h.text;
        li.addEventListener('click', () => {
          if (h.el.scrollIntoView) h.el.scrollIntoView({ behavior: 'smooth', block: 'center' });
          h.el.classList.add('ne-flash');
          window.setTimeout(() => h.el.classList.remove('ne-flash'), FLASH_MS);
        });
        list.appendChild(li);
      }
    };

    Object.assign(ctx, { refreshOutline });
  };

  window.NoteToolOutline = { attach };
})();
