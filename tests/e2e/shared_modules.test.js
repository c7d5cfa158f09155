'use strict';
// The shared page modules in the real web view: a page of the program loads
// them from the asset table and they work with the real host bridge.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, openPage } = require('./fixture.js');

// Not the label `login`: the program's own sign-in prompt at start re-themes that window.
const ctx = useProgram();

test('shared modules give real texts, theme values and host answers in both languages', async () => {
  await openPage(ctx.channel, 'modules', 'login.html?theme=mint');
  const read = () => ctx.channel.eval('modules', `
    const tab = document.querySelector('[data-tab="qr"]');
    return {
      lang: I18n.get(),
      htmlLang: document.documentElement.lang,
      tab: tab.textContent,
      placeholder: document.getElementById('account').placeholder,
      resend: I18n.t('common.resend_in', { sec: 5 }),
      network: I18n.t('error.network'),
      theme: Theme.get(),
      accent: getComputedStyle(document.body).getPropertyValue('--accent').trim(),
      escaped: PageKit.escHtml('<b title="x">'),
    };`);

  await ctx.channel.eval('modules', "I18n.sync('zh-CN'); return null;");
  assert.deepEqual(await read(), {
    lang: 'zh-CN',
    htmlLang: 'zh-CN',
    tab: '扫码登录',
    placeholder: '账号 / 手机号',
    resend: '重新发送 (5s)',
    network: '网络连接失败,请检查网络后重试',
    theme: 'mint',
    accent: '#7C8A6F',
    escaped: '&lt;b title=&quot;x&quot;&gt;',
  });

  await ctx.channel.eval('modules', "I18n.set('en-US'); return null;");
  const en = await read();
  assert.equal(en.lang, 'en-US');
  assert.equal(en.htmlLang, 'en-US');
  assert.equal(en.tab, 'Scan');
  assert.equal(en.placeholder, 'Account or phone');
  assert.equal(en.resend, 'Resend (5s)');
  assert.equal(en.network, 'Network error. Check your connection and try again.');

  // The records every page sends on a language change are accepted as they are.
  const answers = await ctx.channel.eval('modules', `
    const invoke = (cmd, args) => __HOST__.core.invoke(cmd, args).then((v) => ({ ok: v }), (e) => ({ error: String(e && e.message || e) }));
    const labels = {};
    for (const k of ['rect', 'arrow', 'text', 'mosaic', 'undo', 'save', 'saveAs', 'saveAsTitle', 'recognizeText', 'recognizing',
      'createTodo', 'addNote', 'ocrEmpty', 'ocrResultOpened', 'todoCreated', 'noteCreated', 'actionFailed', 'cancel', 'confirm',
      'modeActive', 'hint']) labels[k] = I18n.t('common.ok');
    labels.accentRgb = [1, 2, 3];
    labels.dangerRgb = [4, 5, 6];
    return {
      tray: await invoke('set_tray_menu_labels', { labels: { screenshot: I18n.t('tray.screenshot'), quit: I18n.t('tray.quit') } }),
      shot: await invoke('set_native_screenshot_labels', { labels }),
      qr: await new Promise((resolve) => {
        const box = document.createElement('div');
        document.body.appendChild(box);
        QuonQr.render(box, 'norlet-e2e');
        setTimeout(() => resolve(!!box.querySelector('canvas, img')), 50);
      }),
    };`);
  assert.deepEqual(answers, { tray: { ok: null }, shot: { ok: null }, qr: true });

  // Every face of the local font sheet is served from the asset table.
  const fonts = await ctx.channel.eval('modules', `
    const css = await (await fetch('css/fonts-local.css')).text();
    const urls = [...css.matchAll(/url\\('\\.\\.\\/(fonts\\/[^']+)'\\)/g)].map((m) => m[1]);
    const sizes = await Promise.all(urls.map(async (u) => { const r = await fetch(u); return r.ok ? (await r.arrayBuffer()).byteLength : 0; }));
    return { count: urls.length, empty: urls.filter((u, i) => sizes[i] < 1000) };`);
  assert.deepEqual(fonts, { count: 3, empty: [] });

  // The files are variable-weight: the same text set at the ends and middle of
  // a face's range comes out at three widths (one static face would give one).
  const widths = await ctx.channel.eval('modules', `
    const ctx2d = document.createElement('canvas').getContext('2d');
    const probe = async (file, style, range, weights) => {
      const family = 'probe-' + file.replace(/\\W/g, '');
      const face = new FontFace(family, "url('fonts/" + file + "')", { style, weight: range });
      document.fonts.add(await face.load());
      return new Set(weights.map((w) => { ctx2d.font = style + ' ' + w + ' 40px ' + family; return ctx2d.measureText('Handgloves quiz').width; })).size;
    };
    return {
      fraunces: await probe('fraunces-latin.woff2', 'normal', '300 700', [300, 500, 700]),
      italic: await probe('fraunces-latin-italic.woff2', 'italic', '300 600', [300, 450, 600]),
      caveat: await probe('caveat-latin.woff2', 'normal', '400 700', [400, 550, 700]),
    };`);
  assert.deepEqual(widths, { fraunces: 3, italic: 3, caveat: 3 });
});
