'use strict';
// One program per test file, shared by its tests; windows are opened on a
// licence text from the asset table, the plainest page the table holds.
const { after, before } = require('node:test');
const { startProgram, until } = require('./program.js');

const PAGE = 'lib/licenses/DOMPurify-LICENSE.txt';

// `options` go to startProgram (e.g. { env: { NORLET_TEST_CLOCK: 'virtual' } }).
function useProgram(options = {}) {
  const ctx = {};
  before(async () => { ctx.program = await startProgram(options); ctx.channel = ctx.program.channel; });
  after(async () => { if (ctx.program) await ctx.program.stop(); });
  return ctx;
}

// Opens a window on PAGE and waits until its bridge is in place; `extra` may
// place it (x, y, width, height).
async function openPage(channel, label, url = PAGE, extra = {}) {
  await channel.open(label, url, extra);
  await until(async () => {
    try {
      return await channel.eval(label, "return document.readyState === 'complete' && typeof window.__HOST__ === 'object'");
    } catch (_) {
      return false;
    }
  }, { what: `page in ${label}` });
}

module.exports = { useProgram, openPage, PAGE, until };
