'use strict';
// The shared page modules in the real web view: a page of the program loads
// them from the asset table and they work with the real host bridge.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, openPage } = require('./fixture.js');

const ctx = useProgram();

test('shared modules load in a real page and talk to the host', async () => {
  await openPage(ctx.channel, 'login', 'login.html?theme=mint');
  const seen = await ctx.channel.eval('login', `
    const globals = ['Theme', 'I18n', 'ServerClock', 'API', 'QuonQr', 'ZDialog', 'ZToast'].filter((g) => typeof window[g] === 'undefined');
    localStorage.setItem('lang', 'en-US');
    return {
      missing: globals,
      themeClass: document.documentElement.className.includes('theme-mint') || document.body.className.includes('theme-mint'),
      text: typeof I18n.t === 'function' ? typeof I18n.t('app.title') : 'none',
      qr: typeof QRCode,
    };`);
  assert.deepEqual(seen.missing, []);
  assert.equal(seen.themeClass, true);
  assert.equal(seen.text, 'string');
  assert.equal(seen.qr, 'function');
});
