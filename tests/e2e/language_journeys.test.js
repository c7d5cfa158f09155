'use strict';
// A language change on the real program, signed in with the local service's
// seeded account: every open page draws its texts again in the new language
// (the team task detail, the dispatch page's header, note picker and
// recipient summary, the bookmark manager, the account footer's tooltip, the
// import report's undo deadline and today focus with its lunar date), and
// back again.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, signInFirstUser, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-language-e2e-'));
before(async () => { service = await startFakeService({ host: '127.0.0.8', seed: true }); });
after(async () => {
  if (service) await service.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const { invoke, labels } = channelCalls(ctx);
const inPage = (label, js, what, timeoutMs = 15000) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `${label}: ${js.slice(0, 60)}`, timeoutMs });
const HAN = /[\u3400-\u9fff]/;

const signIn = () => signInFirstUser(ctx, service, {
  beforeReload: (c) => c.channel.eval('helper', "localStorage.setItem('team_v2_last_id', '201'); return true"),
});

// What each page shows that must follow the language, read in the page's own
// language: each entry is [what, shown, wanted], and a page is right when
// every shown text is the wanted one.
const READS = {
  'team-task-detail': `const bar = document.getElementById('td-bar-title').textContent;
    const body = document.querySelector('.td-body').innerText;
    return [['bar title', bar.startsWith(I18n.t('team.td.bar_title')), true],
      ['assignees heading', body.includes(I18n.t('team.td.assignees')), true]];`,
  dispatch: `const first = document.querySelector('#dp-note .np-select').options[0].textContent;
    const probe = document.createElement('div'); probe.innerHTML = I18n.tHtml('dispatch.summary_n', { n: 1 });
    return [['header', document.getElementById('dp-title').textContent, I18n.t('dispatch.title', { team: '产品组' })],
      ['note picker', first, I18n.t('team.note.dispatch_empty')],
      ['note picker button', document.getElementById('dp-note').innerText.includes(I18n.t('team.note.dispatch_empty')), true],
      ['recipient summary', document.getElementById('dp-summary').textContent, probe.textContent],
      ['recipient count', document.getElementById('dp-rcp-count').textContent, I18n.t('dispatch.selected_n', { n: 1 })]];`,
  'desktop-day': `const foot = document.getElementById('footAccount');
    return [['bookmark sheet', document.querySelector('.bm-sheet-title').textContent, I18n.t('bm.title')],
      ['new group button', document.querySelector('.bm-new-group').textContent, I18n.t('bm.group.new_button')],
      ['footer tooltip', foot.title, I18n.t('me.foot_tip', { name: foot.textContent })]];`,
  tools: `const batch = window.__batchDeadline;
    const shown = [...document.querySelectorAll('.import-report .import-desc')].map((p) => p.textContent);
    const want = I18n.t('tools.rollback.available_until', { date: new Date(Date.parse(batch)).toLocaleString(I18n.get()) });
    return [['undo deadline', shown.includes(want), true], ['report title', document.querySelector('.import-report .import-title').textContent,
      I18n.t('tools.import.completed')]];`,
  'today-focus': `const lunar = document.getElementById('tfLunar').textContent;
    return [['lunar line written in the page language', I18n.get() === 'en-US' ? !${HAN}.test(lunar) : lunar.startsWith('农历'), true],
      ['lunar line', lunar.length > 0, true]];`,
};
const PAGES = Object.keys(READS);
const wrong = async (lang) => {
  const out = [];
  for (const label of PAGES) {
    const [got, reads] = await ctx.channel.eval(label, `return [I18n.get(), (() => { ${READS[label]} })()]`);
    if (got !== lang) out.push(`${label}: language ${got}`);
    for (const [what, shown, want] of reads) if (shown !== want) out.push(`${label} ${what}: ${JSON.stringify(shown)} (want ${JSON.stringify(want)})`);
  }
  return out;
};

test('every open page follows a language change and back', async () => {
  await signIn();

  // The team window's row opens the detail of the seeded task; its dispatch button the dispatch page.
  assert.equal(await invoke('helper', 'show_team_window'), null);
  await inPage('team', "return !!document.querySelector('.tp-row[data-task-id=\"301\"]') || undefined", 'the seeded team tasks');
  await ctx.channel.eval('team', "document.querySelector('.tp-row[data-task-id=\"301\"]').click(); return true");
  await inPage('team-task-detail', "return (TeamTaskDetail.state().task && !!document.querySelector('.td-body')) || undefined", 'task detail');
  await ctx.channel.eval('team', "document.getElementById('tp-dispatch').click(); return true");
  await inPage('dispatch', "return document.querySelectorAll('#dp-rcp-list input[type=checkbox]').length === 2 || undefined", 'recipients');
  await inPage('dispatch', "return document.querySelector('#dp-note .np-select').options.length > 1 || undefined", 'notes in the picker');
  await ctx.channel.eval('dispatch', `const b = document.querySelector('#dp-rcp-list input[type=checkbox]'); b.checked = true;
    b.dispatchEvent(new Event('change', { bubbles: true })); return true`);

  // The day widget's bookmark manager, opened from its strip; the account footer is always there.
  await inPage('desktop-day', "return !!document.querySelector('#bookmarkStrip .bm-label') || undefined", 'bookmark strip');
  await ctx.channel.eval('desktop-day', "document.querySelector('#bookmarkStrip .bm-label').click(); return true");
  await inPage('desktop-day', "return !!document.querySelector('.bm-sheet-title') || undefined", 'bookmark manager');
  await inPage('desktop-day', "return document.getElementById('footAccount').textContent.includes('Alice') || undefined", 'account footer');

  // An import through the real probe and the service, up to its report.
  const csv = path.join(work, 'tasks.csv');
  fs.writeFileSync(csv, 'title,due\nBuy milk,2026-03-01\nCall Ann,2026-03-02\n');
  await openPage(ctx.channel, 'tools', 'tools-standalone.html');
  await inPage('tools', 'return !!(window.ToolsApp && ToolsApp.importController) || undefined', 'tools page');
  await ctx.channel.pick([csv]);
  await ctx.channel.eval('tools', "ToolsApp.navigate('import'); document.querySelector('#import-panel .import-btn-primary').click(); return true;");
  await inPage('tools', "return document.querySelectorAll('#import-panel .import-row').length === 2 || undefined", 'preview rows');
  await ctx.channel.eval('tools', "document.querySelector('#import-panel .import-btn-primary:last-child').click(); return true;");
  await inPage('tools', "const b = document.querySelector('[data-ok]'); if (!b) return undefined; b.click(); return true;", 'confirmation');
  await inPage('tools', "return !!document.querySelector('.import-report') || undefined", 'import report');
  const [batch] = [...service.state.importBatches.values()];
  await ctx.channel.eval('tools', `window.__batchDeadline = ${JSON.stringify(batch.rollback_deadline_at)}; return true`);

  assert.equal(await invoke('helper', 'open_today_focus'), null);
  await inPage('today-focus', "return (typeof Home === 'object' && document.getElementById('tfLunar').textContent.length > 0) || undefined", 'today focus');

  assert.deepEqual(await wrong('zh-CN'), [], 'before the change');
  // Every text the team window's header shows from now on; a language change
  // must not put the loading text back over the team's name.
  await inPage('team', "return document.getElementById('tp-team-name').textContent === '产品组' || undefined", 'team header');
  await ctx.channel.eval('team', `const box = document.getElementById('tp-team-name'); window.__heads = [];
    new MutationObserver(() => window.__heads.push(box.textContent)).observe(box, { childList: true, characterData: true, subtree: true });
    window.__heard = [];
    window.addEventListener('storage', (e) => { if (e.key === 'lang') window.__heard.push('storage'); });
    return PageKit.listen('lang-changed', () => window.__heard.push('event')).then(() => true)`);
  // The settings' language switch: one page sets it, every window hears of it.
  await ctx.channel.eval('desktop-day', "I18n.set('en-US'); return true");
  const settled = async (lang) => {
    let last = [];
    try {
      await until(async () => { last = await wrong(lang); return last.length === 0; }, { what: `pages in ${lang}`, timeoutMs: 10000 });
    } catch (_) { /* reported below */ }
    return last;
  };
  assert.deepEqual(await settled('en-US'), [], 'after the change to English');
  // Both ways the change reaches the window, the shared storage and the program's event, have come.
  await inPage('team', "return (window.__heard.includes('storage') && window.__heard.includes('event')) || undefined", 'the change heard twice');
  const heads = await ctx.channel.eval('team', 'return window.__heads');
  assert.deepEqual(heads.filter((h) => h !== '产品组'), [], `the team header kept the name: ${JSON.stringify(heads)}`);
  await ctx.channel.eval('desktop-day', "I18n.set('zh-CN'); return true");
  assert.deepEqual(await settled('zh-CN'), [], 'after the change back');
});
