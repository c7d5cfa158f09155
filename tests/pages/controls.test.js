'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, flush, key, rect, TEXTS } = require('./helpers');

const SELECTS = `<!doctype html><html><head></head><body>
  <label><span>Fruit</span><select id="fruit">
    <option value="" data-quon-placeholder="1">Pick one</option>
    <option value="a">Apple</option><option value="b" disabled>Banana</option>
    <option value="c">Cherry</option><option value="d">Date</option>
  </select></label>
  <select id="off" data-quon-select="off"><option>x</option></select>
  <select id="multi" multiple><option>x</option></select>
  <select id="sized" size="5"><option>x</option></select>
  <label class="lbl" for="city">City</label>
  <select id="city" data-quon-select-search="Search city" data-quon-select-empty="No match">
    <option value="bj">Beijing</option><option value="sh" data-quon-search="shanghai hu">Shanghai</option><option value="gz">Guangzhou</option>
  </select>
</body></html>`;

async function selectPage() {
  const w = makeWindow({ html: SELECTS, scripts: ['js/webview-select.js'] });
  await flush();
  w.ctl = (id) => w.doc.querySelector(`.quon-select[data-quon-select-for="${id}"]`);
  w.trigger = (id) => w.ctl(id).querySelector('.quon-select-trigger');
  w.menu = (id) => w.doc.getElementById(w.trigger(id).getAttribute('aria-controls'));
  w.win.innerWidth = 800;
  w.win.innerHeight = 600;
  return w;
}

test('QuonSelect takes single-choice selects only and builds the contract markup', async () => {
  const { doc, ctl, trigger, menu, win } = await selectPage();
  for (const id of ['off', 'multi', 'sized']) {
    assert.equal(ctl(id), null, id);
    assert.equal(doc.getElementById(id).classList.contains('quon-select-native'), false);
  }
  assert.equal(win.QuonSelect.enhance(doc.createElement('div')), null);
  const fruit = doc.getElementById('fruit');
  assert.ok(fruit.classList.contains('quon-select-native'));
  assert.equal(fruit.getAttribute('aria-hidden'), 'true');
  assert.equal(fruit.tabIndex, -1);
  assert.equal(ctl('fruit').previousElementSibling, fruit);
  assert.ok(ctl('fruit').classList.contains('is-placeholder'));
  assert.equal(trigger('fruit').getAttribute('aria-label'), 'Fruit');
  assert.equal(trigger('city').getAttribute('aria-label'), 'City');
  assert.match(menu('fruit').id, /^quon-select-\d+-menu$/);
  const opts = [...menu('fruit').querySelectorAll('.quon-select-option')];
  assert.deepEqual(opts.map((o) => o.textContent), ['Apple', 'Banana', 'Cherry'].concat(['Date']));
  assert.equal(opts[1].disabled, true);
  assert.equal(opts[0].getAttribute('data-index'), '1');
  assert.equal(menu('fruit').hidden, true);
  assert.equal(win.QuonSelect.enhance(fruit), ctl('fruit'), 'a second enhance only syncs');
  assert.ok(Object.isFrozen(win.QuonSelect));
});

test('QuonSelect keyboard: open on arrows, move over enabled options with wrap, Home/End, Escape', async () => {
  const { win, doc, trigger, menu, ctl } = await selectPage();
  const fruit = doc.getElementById('fruit');
  let changes = 0;
  fruit.addEventListener('change', () => changes++);
  const t = trigger('fruit');
  t.focus();
  key(win, t, 'ArrowDown', { ctrlKey: true });
  assert.equal(menu('fruit').hidden, true, 'ignored with Ctrl');
  key(win, t, 'ArrowDown');
  assert.equal(t.getAttribute('aria-expanded'), 'true');
  const label = () => doc.activeElement.textContent;
  assert.equal(label(), 'Apple', 'no choice yet: first enabled option');
  const m = menu('fruit');
  key(win, doc.activeElement, 'ArrowDown');
  assert.equal(label(), 'Cherry', 'the disabled option is skipped');
  key(win, doc.activeElement, 'ArrowDown');
  key(win, doc.activeElement, 'ArrowDown');
  assert.equal(label(), 'Apple', 'wraps at the end');
  key(win, doc.activeElement, 'ArrowUp');
  assert.equal(label(), 'Date');
  key(win, doc.activeElement, 'Home');
  assert.equal(label(), 'Apple');
  key(win, doc.activeElement, 'End');
  assert.equal(label(), 'Date');
  doc.activeElement.click();
  assert.equal(fruit.value, 'd');
  assert.equal(changes, 1);
  assert.equal(m.hidden, true);
  assert.equal(doc.activeElement, t, 'focus back on the trigger after choosing');
  assert.equal(ctl('fruit').classList.contains('is-placeholder'), false);
  assert.equal(ctl('fruit').querySelector('.quon-select-value').textContent, 'Date');

  t.click();
  assert.equal(label(), 'Date', 'opens on the chosen option');
  doc.activeElement.click();
  assert.equal(changes, 1, 'choosing the chosen option sends no change');
  t.click();
  key(win, doc.activeElement, 'Escape');
  assert.equal(m.hidden, true);
  assert.equal(doc.activeElement, t);
});

test('QuonSelect search: filter by label or search text, no-match line, arrow from the field', async () => {
  const { win, doc, trigger, menu } = await selectPage();
  const t = trigger('city');
  t.click();
  const input = t.querySelector('.quon-select-search-input');
  assert.equal(input.hidden, false);
  assert.equal(doc.activeElement, input);
  assert.equal(input.placeholder, 'Search city');
  const visible = () => [...menu('city').querySelectorAll('.quon-select-option')].filter((b) => !b.hidden).map((b) => b.textContent);
  input.value = ' HU ';
  input.dispatchEvent(new win.Event('input'));
  assert.deepEqual(visible(), ['Shanghai']);
  input.value = 'zzz';
  input.dispatchEvent(new win.Event('input'));
  assert.deepEqual(visible(), []);
  const empty = menu('city').querySelector('.quon-select-empty');
  assert.equal(empty.hidden, false);
  assert.equal(empty.textContent, 'No match');
  key(win, input, 'ArrowDown');
  assert.equal(doc.activeElement, input, 'nothing to focus');
  input.value = 'guang';
  input.dispatchEvent(new win.Event('input'));
  key(win, input, 'ArrowDown');
  assert.equal(doc.activeElement.textContent, 'Guangzhou');
  doc.activeElement.click();
  assert.equal(doc.getElementById('city').value, 'gz');
  assert.equal(input.hidden, true);
  assert.equal(input.value, '');
  t.click();
  input.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  assert.equal(menu('city').hidden, false, 'a click on the open search field does nothing');
  key(win, input, 'Escape');
  assert.equal(menu('city').hidden, true);
});

test('QuonSelect keeps up: option added while open, marks refreshed without rebuild, outside press, scroll', async () => {
  const { win, doc, trigger, menu } = await selectPage();
  const fruit = doc.getElementById('fruit');
  trigger('fruit').click();
  const before = menu('fruit').querySelector('.quon-select-option');
  fruit.appendChild(Object.assign(doc.createElement('option'), { value: 'e', textContent: 'Elder' }));
  await flush();
  assert.equal(menu('fruit').querySelectorAll('.quon-select-option').length, 5);
  const first = menu('fruit').querySelector('.quon-select-option');
  assert.notEqual(first, before, 'rebuilt after the options changed');
  fruit.selectedIndex = 3;
  win.QuonSelect.sync(fruit);
  assert.equal(menu('fruit').querySelector('.quon-select-option'), first, 'a new choice only refreshes marks');
  assert.equal(menu('fruit').querySelector('[aria-selected="true"]').textContent, 'Cherry');

  menu('fruit').dispatchEvent(new win.Event('scroll'));
  assert.equal(menu('fruit').hidden, false, 'scrolling the list keeps it open');
  doc.dispatchEvent(new win.Event('scroll'));
  assert.equal(menu('fruit').hidden, true, 'scrolling the page closes it');
  trigger('fruit').click();
  doc.body.dispatchEvent(new win.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(menu('fruit').hidden, true);
  trigger('fruit').click();
  fruit.disabled = true;
  await flush();
  assert.equal(menu('fruit').hidden, true, 'disabling closes');
  trigger('fruit').click();
  assert.equal(menu('fruit').hidden, true);
  fruit.disabled = false;
  await flush();

  const extra = doc.createElement('select');
  extra.id = 'late';
  extra.innerHTML = '<option>1</option>';
  doc.body.appendChild(extra);
  await flush();
  assert.ok(doc.querySelector('[data-quon-select-for="late"]'));
  extra.remove();
  await flush();
  assert.equal(doc.querySelector('[data-quon-select-for="late"]'), null);
  win.QuonSelect.dispose();
  assert.equal(doc.querySelectorAll('.quon-select, .quon-select-menu').length, 0);
  assert.equal(fruit.classList.contains('quon-select-native'), false);
});

test('QuonSelect placement: above when below is short and above has more room', async () => {
  const { doc, trigger, menu } = await selectPage();
  const t = trigger('fruit');
  const m = menu('fruit');
  Object.defineProperty(m, 'scrollHeight', { get: () => 200, configurable: true });
  rect(t, { left: 100, top: 500, width: 90, height: 34 });
  t.click();
  assert.equal(m.getAttribute('data-placement'), 'above');
  assert.equal(m.style.width, '120px', 'at least 120 px wide');
  assert.equal(m.style.maxHeight, '487px');
  assert.equal(m.style.top, '295px');
  t.click();
  rect(t, { left: 760, top: 100, width: 200, height: 34 });
  t.click();
  assert.equal(m.getAttribute('data-placement'), 'below');
  assert.equal(m.style.top, '139px');
  assert.equal(m.style.left, '592px', 'kept inside the right margin');
  assert.ok(doc);
});

async function pickerPage(opts = {}) {
  const w = makeWindow(Object.assign({ scripts: ['js/wheel-picker.js'] }, opts));
  await flush();
  w.win.innerWidth = 800;
  w.win.innerHeight = 600;
  return w;
}
function col(doc, kind, i) {
  return doc.querySelectorAll(`.wheel-card-${kind} .wheel-col`)[i];
}
function centreLabel(c) {
  return c.querySelector('.wheel-row.is-center').textContent;
}

test('time picker: start values clamp, confirms two-digit text, minute wheel loops past 59', async () => {
  const { win, doc, clock } = await pickerPage();
  const got = [];
  win.WheelTimePicker.open({ value: '7:5', onConfirm: (v) => got.push(v) });
  clock.tick(16);
  assert.equal(centreLabel(col(doc, 'time', 0)), '07');
  key(win, doc, 'Enter');
  assert.deepEqual(got, ['07:05']);

  win.WheelTimePicker.open({ value: '25:99', onConfirm: (v) => got.push(v) });
  clock.tick(16);
  const minutes = col(doc, 'time', 1);
  const hours = col(doc, 'time', 0);
  assert.equal(centreLabel(hours), '23');
  assert.equal(centreLabel(minutes), '59');
  assert.equal(minutes.scrollTop, (60 + 59) * 26, 'rests on the middle copy');
  minutes.scrollTop += 26 * 2 + 10; // two rows past 59, a little off the row
  minutes.dispatchEvent(new win.Event('scroll'));
  assert.equal(centreLabel(minutes), '01');
  clock.tick(90);
  assert.equal(minutes.scrollTop, (60 + 60 + 1) * 26, 'snapped to the row');
  clock.tick(120);
  assert.equal(minutes.scrollTop, (60 + 1) * 26, 'back on the middle copy');
  doc.querySelector('.wheel-card-time .wheel-ok').click();
  assert.deepEqual(got, ['07:05', '23:01']);
  clock.tick(160);
  assert.equal(doc.querySelector('.wheel-layer-time').hidden, true);
});

test('time picker: double click confirms, single-click commit, clear, cancel paths and throwing callbacks', async () => {
  const { win, doc, clock } = await pickerPage();
  const log = [];
  win.WheelTimePicker.open({ value: '10:00', onConfirm: (v) => log.push('ok ' + v), onCancel: () => log.push('cancel') });
  clock.tick(16);
  const row = col(doc, 'time', 1).querySelector('[data-row="75"]');
  row.dispatchEvent(new win.MouseEvent('dblclick', { bubbles: true }));
  clock.tick(16);
  assert.deepEqual(log, ['ok 10:15']);
  assert.equal(doc.querySelector('.wheel-hint').textContent, '双击数字确认', 'Chinese without the texts module');

  win.WheelTimePicker.open({ value: '10:00', singleClickCommit: true, onConfirm: (v) => log.push('ok ' + v) });
  clock.tick(16);
  assert.equal(doc.querySelector('.wheel-hint').textContent, '单击数字确认');
  col(doc, 'time', 0).querySelector('[data-row="32"]').click();
  clock.tick(1);
  assert.deepEqual(log.slice(-1), ['ok 08:00']);

  win.WheelTimePicker.open({ onConfirm: (v) => log.push('ok [' + v + ']') });
  doc.querySelector('.wheel-card-time .wheel-clear').click();
  assert.deepEqual(log.slice(-1), ['ok []']);

  win.WheelTimePicker.open({ onCancel: () => { log.push('cancel'); throw new Error('page bug'); } });
  key(win, doc, 'Escape');
  win.WheelTimePicker.open({ onCancel: () => log.push('cancel') });
  doc.querySelector('.wheel-layer-time').dispatchEvent(new win.MouseEvent('mousedown', { bubbles: true }));
  win.WheelTimePicker.open({ onCancel: () => log.push('cancel') });
  win.WheelTimePicker.close();
  win.WheelTimePicker.close();
  assert.equal(log.filter((x) => x === 'cancel').length, 3);
  key(win, doc, 'Enter');
  assert.equal(log.length, 6, 'a closed picker ignores keys');
});

test('date picker: short month clamps, day kept when the month changes, and the texts module', async () => {
  const { win, doc, clock } = await pickerPage({ scripts: [...TEXTS, 'js/wheel-picker.js'], storage: { lang: 'en-US' } });
  const got = [];
  win.WheelDatePicker.open({ value: '2026-2-31', onConfirm: (v) => got.push(v) });
  clock.tick(16);
  const [years, months, days] = [0, 1, 2].map((i) => col(doc, 'date', i));
  assert.equal(centreLabel(years), '2026');
  assert.equal(centreLabel(months), '02');
  assert.equal(centreLabel(days), '28');
  assert.equal(days.children.length, 28);
  assert.equal(doc.querySelector('.wheel-card-date .wheel-now').textContent, 'Today');
  assert.equal(doc.querySelector('.wheel-card-date .wheel-title').textContent, 'Pick date');
  months.scrollTop += 26;
  months.dispatchEvent(new win.Event('scroll'));
  clock.tick(90 + 120);
  assert.equal(days.children.length, 31);
  assert.equal(centreLabel(days), '28');
  key(win, doc, 'Enter');
  assert.deepEqual(got, ['2026-03-28']);

  win.WheelDatePicker.open({ value: 'garbage', onConfirm: (v) => got.push(v) });
  clock.tick(16);
  doc.querySelector('.wheel-card-date .wheel-ok').click();
  const t = new win.Date();
  const today = `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`;
  assert.equal(got[1], today);
});

test('picker placement: below when it fits, above when there is more room, centred without anchor', async () => {
  const { win, doc, clock } = await pickerPage();
  const anchor = doc.createElement('input');
  doc.body.appendChild(anchor);
  const card = () => doc.querySelector('.wheel-card-time');
  rect(anchor, { left: 20, top: 40, width: 100, height: 30 });
  win.WheelTimePicker.open({ anchor });
  assert.deepEqual([card().style.left, card().style.top], ['20px', '76px']);
  rect(anchor, { left: 700, top: 500, width: 100, height: 30 });
  win.WheelTimePicker.open({ anchor });
  assert.deepEqual([card().style.left, card().style.top], ['588px', '216px']);
  win.WheelTimePicker.open({});
  assert.deepEqual([card().style.left, card().style.top], ['298px', '161px']);
  win.WheelTimePicker.open({ anchor, placement: 'below', width: 5000 });
  assert.equal(card().style.width, '784px');
  assert.equal(card().style.top, '314px', 'pushed up to fit');
  clock.tick(16);
});

test('clearable inputs: decorated once, skipped when read-only, clear empties and refocuses', async () => {
  const html = `<body><input id="a" data-clearable value=""><input id="p" type="password" data-clearable>
    <input id="r" data-clearable readonly><textarea id="t" data-clearable></textarea></body>`;
  const { win, doc, clock, load } = makeWindow({ html, scripts: ['js/clearable-input.js'] });
  await flush();
  load('js/clearable-input.js');
  const a = doc.getElementById('a');
  const wrap = a.parentElement;
  assert.ok(wrap.classList.contains('clearable-input-wrap') && wrap.classList.contains('is-input'));
  assert.equal(doc.querySelectorAll('.input-clear-x').length, 2, 'password and read-only fields are left alone');
  assert.ok(doc.getElementById('t').parentElement.classList.contains('is-textarea'));
  const r = doc.getElementById('r');
  r.readOnly = false;
  doc.body.appendChild(Object.assign(doc.createElement('div'), { innerHTML: '<input id="n" data-clearable>' }));
  await flush();
  assert.equal(r.parentElement, doc.body, 'stays without a button');
  assert.ok(doc.getElementById('n').parentElement.classList.contains('clearable-input-wrap'));

  const btn = wrap.querySelector('.input-clear-x');
  assert.equal(btn.getAttribute('aria-label'), '清空');
  a.focus();
  a.value = 'hello';
  a.dispatchEvent(new win.Event('input'));
  assert.ok(wrap.classList.contains('show-clear'));
  let inputs = 0;
  doc.body.addEventListener('input', () => inputs++);
  btn.click();
  assert.equal(a.value, '');
  assert.equal(inputs, 1);
  assert.equal(doc.activeElement, a);
  assert.equal(wrap.classList.contains('show-clear'), false);
  a.value = 'x';
  a.dispatchEvent(new win.Event('input'));
  a.blur();
  clock.tick(120);
  assert.equal(wrap.classList.contains('show-clear'), false, 'hidden after the field loses focus');
});

test('SensitiveFilter: longest match at the first position, typed case kept', () => {
  const { win } = makeWindow({ scripts: ['js/sensitive-filter.js'] });
  const S = win.SensitiveFilter;
  const table = [
    ['', null],
    ['a normal sentence 你好', null],
    ['what the FuCk is this', 'FuCk'],
    ['出售枪支弹药', '枪支弹药'],
    ['有人在搞传销', '传销'],
    ['他是个傻b', '傻b'],
    ['shitty 赌博', 'shit'],
  ];
  for (const [text, want] of table) assert.equal(S.find(text), want, text);
  assert.equal(S.contains('网络赌博平台'), true);
  assert.equal(S.contains('clean'), false);
  assert.equal(S.find(null), null);
});

test('QuonQr: 164 px, level M and the fallback boxes', async () => {
  const { win, doc } = makeWindow({ scripts: ['qrcode', 'lib/quon-qr.js'] });
  const seen = [];
  const Real = win.QRCode;
  win.QRCode = function (el, opts) { seen.push(opts); return new Real(el, opts); };
  win.QRCode.CorrectLevel = Real.CorrectLevel;
  const box = doc.createElement('div');
  box.innerHTML = '<p>old</p>';
  doc.body.appendChild(box);
  win.QuonQr.render(box, 'https://example.invalid/share/abc');
  assert.equal(box.querySelector('p'), null);
  assert.equal(seen.length, 1);
  assert.equal(seen[0].width, 164);
  assert.equal(seen[0].height, 164);
  assert.equal(seen[0].colorDark, '#152033');
  assert.equal(seen[0].colorLight, '#ffffff');
  assert.equal(seen[0].correctLevel, Real.CorrectLevel.M);
  assert.ok(box.querySelector('table td'), 'the library drew the modules');

  win.QuonQr.render(box, '');
  assert.equal(box.textContent, '正在生成二维码…');
  win.QuonQr.render(null, 'x');
  const bare = makeWindow({ scripts: [...TEXTS, 'lib/quon-qr.js'], storage: { lang: 'en-US' } });
  const b = bare.doc.createElement('div');
  bare.win.QuonQr.render(b, 'text');
  assert.equal(b.textContent, 'Failed to generate QR. Please refresh.');
  assert.equal(b.firstChild.style.width, '164px');
});
