// Times the npm peer (same PP-OCR models on ONNX Runtime) on each image given,
// engine created once; prints one JSON object: {name: {ms, lines}}.
import path from 'node:path';
import Ocr from '@gutenye/ocr-node';

const runs = Number(process.env.OCR_BENCH_RUNS || 5);
const ocr = await Ocr.create();
const out = {};
for (const file of process.argv.slice(2)) {
  const times = [];
  let lines = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const result = await ocr.detect(file);
    times.push(performance.now() - t0);
    lines = result.map((l) => l.text);
  }
  times.sort((a, b) => a - b);
  out[path.basename(file, '.png')] = { ms: times[Math.floor(times.length / 2)], lines };
}
process.stdout.write(JSON.stringify(out));
