/* TitleUnits: the to-do title limit counts 2 units per Han character and 1 for anything else. */
(() => {
  'use strict';
  const HAN = /\p{Script=Han}/u;
  const unitsOf = (ch) => (HAN.test(ch) ? 2 : 1);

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
