/* TitleUnits: the to-do title limit counts 2 units per CJK ideograph (the
 * unified blocks U+3400-U+9FFF, the compatibility block U+F900-U+FAFF and
 * U+20000-U+2EBEF) and 1 for anything else. */
(() => {
  'use strict';
  const wide = (cp) => (cp >= 0x3400 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0x20000 && cp <= 0x2ebef);
  const unitsOf = (ch) => (wide(ch.codePointAt(0)) ? 2 : 1);

  const units = (text) => {
    let n = 0;
    for (const ch of String(text ?? '')) n += unitsOf(ch);
    return n;
  };

  // The longest prefix within `max` units; a character that would cross it is dropped whole.
  const cut = (text, max) => {
    let n = 0;
    let out = '';
    for (const ch of String(text ?? '')) {
      const u = unitsOf(ch);
      if (n + u > max) break;
      n += u;
      out += ch;
    }
    return out;
  };

  window.TitleUnits = { units, cut };
})();
