'use strict';
// The pages' date and time fields: typed digits and arrow steps give the
// value the page reads, in each language's reading order.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, key, TEXTS, flush } = require('./helpers');

async function field(type, lang = 'zh-CN', value = '') {
  const page = makeWindow({
    html: `<!doctype html><html><body><input id="f" type="${type}"${value ? ` value="${value}"` : ''}><button id="b">b</button></body></html>`,
    storage: { lang }, scripts: [...TEXTS, 'js/date-field.js'],
  });
  await flush();
  const input = page.doc.getElementById('f');
  const events = [];
  input.addEventListener('input', () => events.push(['input', input.value]));
  input.addEventListener('change', () => events.push(['change', input.value]));
  input.focus();
  const press = (...keys) => keys.forEach((k) => {
    for (const ch of k.length > 1 && !/^[A-Z]/.test(k) ? k.split('') : [k]) key(page.win, input, ch);
  });
  return { ...page, input, events, press, shown: () => Object.getOwnPropertyDescriptor(page.win.HTMLInputElement.prototype, 'value').get.call(input) };
}

test('typed digits fill the parts in the language\'s order and give the web form of the value', async () => {
  const cases = [
    ['date', 'en-US', ['12252026'], '2026-12-25', '12/25/2026'],
    ['date', 'zh-CN', ['20261225'], '2026-12-25', '2026/12/25'],
    // A digit no second one could follow ends its part: 3 is March.
    ['date', 'en-US', ['3', '7', '2026'], '2026-03-07', '03/07/2026'],
    // A separator ends a short part too.
    ['date', 'zh-CN', ['2026', '/', '1', '/', '5'], '2026-01-05', '2026/01/05'],
    ['datetime-local', 'zh-CN', ['202612250930'], '2026-12-25T09:30', '2026/12/25 09:30'],
    ['datetime-local', 'en-US', ['122520261745'], '2026-12-25T17:45', '12/25/2026 17:45'],
    ['time', 'en-US', ['0930'], '09:30', '09:30'],
  ];
  for (const [type, lang, keys, value, shown] of cases) {
    const f = await field(type, lang);
    f.press(...keys);
    assert.equal(f.input.value, value, `${type} ${lang} ${keys.join('')}`);
    assert.equal(f.shown(), shown);
    assert.equal(f.input.getAttribute('aria-invalid'), 'false');
  }
});

test('a day past the month\'s end is held to it, and a half-typed date has no value', async () => {
  const f = await field('date', 'en-US');
  f.press('0131');
  assert.equal(f.input.value, '', 'year still missing');
  assert.equal(f.input.getAttribute('aria-invalid'), 'true');
  f.press('2026');
  assert.equal(f.input.value, '2026-01-31');
  // February: the day comes down to the month's last.
  f.press('Home', 'ArrowUp');
  assert.equal(f.input.value, '2026-02-28');
  const leap = await field('date', 'zh-CN');
  leap.press('20240229');
  assert.equal(leap.input.value, '2024-02-29');
  leap.press('Home', 'ArrowUp');
  assert.equal(leap.input.value, '2025-02-28', 'a year without the 29th');
  // A day part that no second digit could follow ends at once: 4 is the 4th.
  const quick = await field('date', 'zh-CN');
  quick.press('2026', '02', '4');
  assert.equal(quick.input.value, '2026-02-04');
});

test('arrows step the chosen part with wrap-around; an empty year starts at this year', async () => {
  const f = await field('date', 'zh-CN');
  f.press('ArrowUp');
  const year = new Date().getFullYear();
  assert.equal(f.shown(), `${year}/mm/dd`);
  f.press('ArrowRight', 'ArrowDown');
  f.press('ArrowRight', 'ArrowUp', 'ArrowUp');
  assert.equal(f.input.value, `${year}-12-02`);
  f.press('Home', 'ArrowLeft', 'ArrowRight', 'ArrowUp');
  assert.equal(f.input.value, `${year}-01-02`, 'the month wraps from 12 to 1');
  const t = await field('time', 'en-US', '23:59');
  t.press('ArrowUp', 'Tab', 'ArrowUp');
  assert.equal(t.input.value, '00:00');
});

test('Backspace clears a part; the page hears every edit as input and a blur as change', async () => {
  const f = await field('date', 'zh-CN', '2026-05-01');
  assert.equal(f.input.value, '2026-05-01');
  f.press('End', 'Backspace');
  assert.equal(f.input.value, '');
  assert.equal(f.shown(), '2026/05/dd');
  f.press('Backspace', 'Backspace');
  assert.equal(f.shown(), '2026/mm/dd', 'Backspace on an empty part goes back one');
  f.press('6', '9');
  f.doc.getElementById('b').focus();
  assert.deepEqual(f.events.at(-1), ['change', '2026-06-09']);
  assert.ok(f.events.filter(([k]) => k === 'input').length >= 4);
});

test('letters are refused, a pasted date is read, and a value set by the page is shown', async () => {
  const f = await field('date', 'en-US');
  const e = key(f.win, f.input, 'x');
  assert.equal(e.defaultPrevented, true);
  const paste = new f.win.Event('paste', { bubbles: true, cancelable: true });
  paste.clipboardData = { getData: () => '12/24/2026' };
  f.input.dispatchEvent(paste);
  assert.equal(f.input.value, '2026-12-24');
  f.input.value = '2025-06-14';
  assert.equal(f.shown(), '06/14/2025');
  f.input.value = 'nonsense';
  assert.equal(f.input.value, '');
  // Empty and away from the keys, the field shows its placeholder in the language's order.
  f.doc.getElementById('b').focus();
  assert.equal(f.shown(), '');
  assert.equal(f.input.placeholder, 'mm/dd/yyyy');
});

test('a language change redraws the parts in the new order and keeps the value', async () => {
  const f = await field('datetime-local', 'zh-CN', '2026-12-25T09:30');
  assert.equal(f.shown(), '2026/12/25 09:30');
  f.win.I18n.sync('en-US');
  await flush();
  assert.equal(f.shown(), '12/25/2026 09:30');
  assert.equal(f.input.value, '2026-12-25T09:30');
  // Typing starts again at the first part of the new order, and after the page sets a value.
  f.press('End');
  f.win.I18n.sync('zh-CN');
  await flush();
  f.press('2027');
  assert.equal(f.input.value, '2027-12-25T09:30');
  f.press('End');
  f.input.value = '';
  f.press('20280101');
  assert.equal(f.shown(), '2028/01/01 --:--');
});
