'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { test } = require('node:test');
const { BINARY } = require('./program.js');

test('without a display the program says so and exits non-zero', () => {
  const env = Object.assign({}, process.env);
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(BINARY, [], { env, encoding: 'utf8', timeout: 10000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /needs an X display/);
});
