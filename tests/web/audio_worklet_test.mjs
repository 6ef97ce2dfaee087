// The worklet plays the song frame that the audio clock has reached: a chunk
// that comes late is cut to the clock, a missing one is a gap, and neither
// shifts the rest of the song against the show clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// The worklet's global scope, as far as it uses it.
let registered = null;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { onmessage: null, sent: [], postMessage(m) { this.sent.push(m); } };
  }
};
globalThis.registerProcessor = (name, processor) => { registered = { name, processor }; };
globalThis.currentFrame = 0;
globalThis.currentTime = 0;
await import('../../platform/web/audio_worklet.js');

const quantum = 128;

function makeOutput() {
  const node = new registered.processor();
  const send = (m) => node.port.onmessage({ data: m });
  // Renders one render quantum at context frame `at`; returns channel 0.
  const render = (at, channels = 1) => {
    globalThis.currentFrame = at;
    const out = Array.from({ length: channels }, () => new Float32Array(quantum));
    assert.equal(node.process([], [out]), true);
    return out;
  };
  return { node, send, render };
}

// A chunk of song frames from `start` whose samples are their own frame
// numbers, so any output sample tells which song frame it is.
function chunk(start, length, channels = 1) {
  return { type: 'chunk', start, data: Array.from({ length: channels }, (_, ch) =>
    Float32Array.from({ length }, (_, i) => start + i + ch * 0.5)) };
}

test('registers under the name the page creates it by', () => {
  assert.equal(registered.name, 'orvane-output');
});

test('plays the chunks in step with the context clock', () => {
  const { send, render } = makeOutput();
  send({ type: 'start', startFrame: 1000 });
  send(chunk(0, 200));
  send(chunk(200, 200));
  assert.deepEqual([...render(1000)[0]], Array.from({ length: quantum }, (_, i) => i));
  // Across the seam of two chunks.
  assert.deepEqual([...render(1128)[0]], Array.from({ length: quantum }, (_, i) => 128 + i));
});

test('a chunk that arrives late is cut to the clock, not played from its start', () => {
  const { send, render } = makeOutput();
  send({ type: 'start', startFrame: 0 });
  send(chunk(0, 1024));
  assert.deepEqual([...render(300)[0]], Array.from({ length: quantum }, (_, i) => 300 + i));
});

test('a missing chunk is a gap of silence and the song after it stays in place', () => {
  const { node, send, render } = makeOutput();
  send({ type: 'start', startFrame: 0 });
  send(chunk(0, quantum));
  send(chunk(2 * quantum, quantum));
  render(0);
  assert.deepEqual([...render(quantum)[0]], new Array(quantum).fill(0));
  assert.deepEqual([...render(2 * quantum)[0]], Array.from({ length: quantum }, (_, i) => 2 * quantum + i));
  assert.equal(node.missing, quantum);
  assert.equal(node.played, 2 * quantum);
});

test('each output channel gets its own channel of the chunk', () => {
  const { send, render } = makeOutput();
  send({ type: 'start', startFrame: 0 });
  send(chunk(0, quantum, 2));
  const [left, right] = render(0, 2);
  assert.equal(left[5], 5);
  assert.equal(right[5], 5.5);
});

test('silent until told where the song starts, keeping the chunks; a moved start moves the song', () => {
  const { node, send, render } = makeOutput();
  send(chunk(0, 4 * quantum));
  assert.deepEqual([...render(5000)[0]], new Array(quantum).fill(0));
  assert.equal(node.missing, 0, 'no song frame was due yet');
  // The context started late: song frame 0 was due 100 frames ago.
  send({ type: 'start', startFrame: 5128 - 100 });
  assert.deepEqual([...render(5128)[0]], Array.from({ length: quantum }, (_, i) => 100 + i));
  // The clocks drifted 10 frames apart; the song follows the new place.
  send({ type: 'start', startFrame: 5128 - 100 + 10 });
  assert.deepEqual([...render(5256)[0]], Array.from({ length: quantum }, (_, i) => 218 + i));
});

test('reports which song frame it plays at which context frame', () => {
  const { node, send, render } = makeOutput();
  send({ type: 'start', startFrame: 300 });
  send(chunk(0, 1024));
  globalThis.currentTime = 1;
  render(812);
  const report = node.port.sent.at(-1);
  assert.deepEqual([report.type, report.contextFrame, report.deviceFrame], ['played', 812, 512]);
});
