'use strict';
// The assistant window keeps at most 120 messages: append 1,000 answers with
// cards in the real `chat` window and report the web processes' PSS after
// 1,000 as a ratio to after 120, and the time per answer, in one run.
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { webProcessPssKiB, sleep } = require(path.join(__dirname, 'web-memory.js'));

const ANSWERS = 1000;
const FIRST = 120;


// Answers in the page itself, one with a list card and one with reply chips in turn.
const appendScript = (from, count) => `
  const t0 = performance.now();
  for (let i = ${from}; i < ${from + count}; i++) {
    const data = i % 2 ? { reply_options: [{ label: '好的', message: '好的' }, { label: '稍后', message: '稍后' }] }
      : { task_list_card: { kind: 'todos', total: 3, items: [{ title: '条目 ' + i, start_time: '2026-01-05T09:00:00' },
        { title: '另一条', is_overdue: true }, { title: '完成的', status: 'completed' }] } };
    ChatApp.showAnswer({ message: '第 ' + i + ' 个回答', data });
    await Promise.resolve();
  }
  await new Promise((r) => setTimeout(r, 0));
  return { ms: performance.now() - t0, elements: document.getElementById('messages').children.length };`;

(async () => {
  const service = await startFakeService({ host: '127.0.0.5' });
  const program = await startProgram();
  const { channel } = program;
  try {
    await channel.open('helper', 'lib/licenses/DOMPurify-LICENSE.txt');
    await until(async () => { try { return await channel.eval('helper', "return typeof __HOST__ === 'object'"); } catch (_) { return false; } },
      { timeoutMs: 20000, what: 'helper bridge' });
    service.state.tokens.set('tok-bench', service.state.users[0]);
    await channel.eval('helper', `await __HOST__.core.invoke('save_credentials', ${JSON.stringify({ token: 'tok-bench', serverUrl: service.url })});
      await __HOST__.core.invoke('open_chat'); return true;`);
    await until(async () => { try { return await channel.eval('chat', 'return !!(window.ChatApp && ChatApp.composer);'); } catch (_) { return false; } },
      { timeoutMs: 20000, what: 'chat page' });
    const first = await channel.eval('chat', appendScript(0, FIRST), 120000);
    await sleep(1500);
    const pss120 = webProcessPssKiB();
    const rest = await channel.eval('chat', appendScript(FIRST, ANSWERS - FIRST), 600000);
    await sleep(1500);
    const pss1000 = webProcessPssKiB();
    const perAnswer = (first.ms + rest.ms) / ANSWERS;
    console.log(`chat answers: ${ANSWERS}, elements kept: ${rest.elements}`);
    console.log(`web process PSS after ${FIRST}: ${pss120} KiB, after ${ANSWERS}: ${pss1000} KiB, ratio ${(pss1000 / pss120).toFixed(3)}`);
    console.log(`time per answer: ${perAnswer.toFixed(2)} ms`);
  } finally {
    await program.stop();
    await service.close();
  }
})().catch((e) => { console.error('[chat-bench]', e && e.stack ? e.stack : e); process.exit(1); });
