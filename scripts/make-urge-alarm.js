#!/usr/bin/env node
'use strict';
// Writes src/sounds/urge_alarm.wav, the reminder popup's sound: two soft
// rising tones, synthesised here so that the file is the program's own.
const fs = require('node:fs');
const path = require('node:path');

const RATE = 22050;
const notes = [[880, 0, 0.32], [1174.66, 0.18, 0.6]]; // [Hz, start s, length s]
const total = Math.ceil(RATE * 0.8);
const samples = new Float64Array(total);
for (const [freq, start, len] of notes) {
  const from = Math.floor(start * RATE);
  for (let i = 0; i < len * RATE && from + i < total; i++) {
    const t = i / RATE;
    const envelope = Math.min(1, t / 0.01) * Math.exp(-t * 6);
    samples[from + i] += 0.35 * envelope * (Math.sin(2 * Math.PI * freq * t) + 0.25 * Math.sin(4 * Math.PI * freq * t));
  }
}
const data = Buffer.alloc(total * 2);
for (let i = 0; i < total; i++) data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, samples[i])) * 32767), i * 2);
const head = Buffer.alloc(44);
head.write('RIFF', 0); head.writeUInt32LE(36 + data.length, 4); head.write('WAVE', 8);
head.write('fmt ', 12); head.writeUInt32LE(16, 16); head.writeUInt16LE(1, 20); head.writeUInt16LE(1, 22);
head.writeUInt32LE(RATE, 24); head.writeUInt32LE(RATE * 2, 28); head.writeUInt16LE(2, 32); head.writeUInt16LE(16, 34);
head.write('data', 36); head.writeUInt32LE(data.length, 40);
const out = path.join(__dirname, '..', 'src', 'sounds', 'urge_alarm.wav');
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, Buffer.concat([head, data]));
