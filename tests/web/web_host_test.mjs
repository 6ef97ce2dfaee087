// The browser side of the web platform, without a browser: keys to port 60h
// or to the player, RGB565 to canvas colours, the song handed to the worklet
// on the show clock, and the wait that a hidden page must not leave pending.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// Node 18 has performance.now as a read-only property, so a plain assignment
// throws there; defining it works on every node.
function setNow(now) {
  Object.defineProperty(performance, 'now', { value: now, configurable: true, writable: true });
}

// Just enough of a page for WebHost.
const drawn = [];
const documentListeners = {};
globalThis.document = {
  hidden: false,
  addEventListener: (type, f) => { documentListeners[type] = f; },
  removeEventListener: (type) => { delete documentListeners[type]; },
  createElement: () => ({
    toBlob: (done, type) => done({ type }),
    getContext: () => ({
      createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image) => drawn.push(Uint8ClampedArray.from(image.data)),
      drawImage: () => {},
    }),
  }),
};
globalThis.window = { addEventListener: () => {}, removeEventListener: () => {} };
const { WebHost, PlayerKey, setOneScanCode } = await import('../../platform/web/web_host.js');

function makeHost() {
  const page = {
    fullscreens: 0,
    printed: [],
    playerKeys: [],
    screenshots: [],
    playerKey(k) { this.playerKeys.push(k); },
    screenshot(blob) { this.screenshots.push(blob); },
    canvas: { width: 320, height: 200, getContext: () => ({ drawImage: () => {} }) },
    print(text, isError) { this.printed.push({ text, isError }); },
    graphics() {},
    fullscreen() { ++this.fullscreens; },
    exited() {},
  };
  return { host: new WebHost(page, { workletUrl: 'audio_worklet.js' }), page };
}

function key(host, type, code, extra = {}) {
  const event = { type, code, altKey: false, ctrlKey: false, metaKey: false, repeat: false, prevented: false,
    preventDefault() { this.prevented = true; }, ...extra };
  host.key(event);
  return event;
}

test('keys reach port 60h as set-1 codes, releases with bit 7 set', () => {
  const cases = [
    ['Escape', 0x01], ['KeyA', 0x1e], ['Digit0', 0x0b], ['F10', 0x44],
    // Extended keys leave the second byte of their E0h pair in the port.
    ['ArrowUp', 0x48], ['NumpadEnter', 0x1c], ['ControlRight', 0x1d], ['Delete', 0x53],
  ];
  for (const [code, setOne] of cases) {
    const { host } = makeHost();
    assert.ok(key(host, 'keydown', code).prevented, code);
    assert.equal(host.lastScanCode, setOne, `${code} press`);
    key(host, 'keyup', code);
    assert.equal(host.lastScanCode, setOne | 0x80, `${code} release`);
  }
});

test('a key with no set-1 code leaves the port as it was and the page its default action', () => {
  const { host } = makeHost();
  key(host, 'keydown', 'KeyQ');
  assert.ok(!key(host, 'keydown', 'MediaPlayPause').prevented);
  assert.equal(host.lastScanCode, 0x10);
  assert.equal(setOneScanCode('NoSuchKey'), 0);
});

test('Tab reaches the port and still moves the focus out of the show', () => {
  const { host } = makeHost();
  assert.ok(!key(host, 'keydown', 'Tab').prevented);
  assert.equal(host.lastScanCode, 0x0f);
});

test('the viewer\'s keys go to the player, never to the port; held, only the step repeats', async () => {
  const keys = [
    ['Space', ' ', PlayerKey.pause], ['KeyP', 'p', PlayerKey.pause], ['Period', '.', PlayerKey.step],
    ['ArrowLeft', 'ArrowLeft', PlayerKey.seekBack], ['ArrowRight', 'ArrowRight', PlayerKey.seekForward],
    ['Home', 'Home', PlayerKey.seekHome], ['KeyM', 'M', PlayerKey.mute],
    // P and M by their symbol: on an AZERTY keyboard M is where ; is on a QWERTY one.
    ['Semicolon', 'm', PlayerKey.mute],
  ];
  for (const [code, symbol, index] of keys) {
    const { host, page } = makeHost();
    key(host, 'keydown', 'KeyQ');
    assert.ok(key(host, 'keydown', code, { key: symbol }).prevented, code);
    key(host, 'keydown', code, { key: symbol, repeat: true });
    key(host, 'keyup', code, { key: symbol });
    assert.deepEqual(page.playerKeys, index === PlayerKey.step ? [index, index] : [index], code);
    assert.equal(host.lastScanCode, 0x10, `${code} must not reach the port`);
  }
  // F12 is the page's screenshot, of the picture scaled to 1600x1200.
  const { host, page } = makeHost();
  key(host, 'keydown', 'F12', { key: 'F12' });
  key(host, 'keyup', 'F12', { key: 'F12' });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(page.screenshots, [{ type: 'image/png' }]);
  assert.equal(host.lastScanCode, 0);
});

test('with Ctrl, Alt or Meta, or typed into a field of the page, a viewer\'s key is left alone', () => {
  const { host, page } = makeHost();
  // Ctrl or Meta with a key is the browser's shortcut; Alt+Left (back) the
  // show keeps from leaving the page, as before, but it is no seek.
  for (const modifier of ['ctrlKey', 'metaKey']) {
    assert.ok(!key(host, 'keydown', 'ArrowLeft', { key: 'ArrowLeft', [modifier]: true }).prevented, modifier);
  }
  key(host, 'keydown', 'ArrowLeft', { key: 'ArrowLeft', altKey: true });
  const slider = { tagName: 'INPUT' };
  assert.ok(!key(host, 'keydown', 'ArrowRight', { key: 'ArrowRight', target: slider }).prevented);
  assert.deepEqual(page.playerKeys, []);
  // ESC always reaches the show.
  key(host, 'keydown', 'Escape', { key: 'Escape', target: slider });
  assert.equal(host.lastScanCode, 0x01);
});

test('a field of the page keeps the keys it uses; the others are the player\'s', () => {
  const range = { tagName: 'INPUT', type: 'range' };
  const checkbox = { tagName: 'INPUT', type: 'checkbox' };
  const text = { tagName: 'INPUT', type: 'text' };
  const list = { tagName: 'SELECT' };
  const button = { tagName: 'BUTTON' };
  // [focused, code, key, the player key it gives, or null when the field keeps it]
  const cases = [
    [range, 'ArrowLeft', 'ArrowLeft', null], [range, 'Home', 'Home', null],
    [range, 'Space', ' ', PlayerKey.pause], [range, 'KeyM', 'm', PlayerKey.mute],
    [checkbox, 'Space', ' ', null], [checkbox, 'KeyP', 'p', PlayerKey.pause],
    [checkbox, 'ArrowRight', 'ArrowRight', PlayerKey.seekForward],
    [text, 'Space', ' ', null], [text, 'KeyP', 'p', null], [list, 'ArrowLeft', 'ArrowLeft', null],
    [button, 'Space', ' ', PlayerKey.pause], [button, 'Period', '.', PlayerKey.step],
  ];
  for (const [target, code, name, expected] of cases) {
    const { host, page } = makeHost();
    const event = key(host, 'keydown', code, { key: name, target });
    const label = `${target.type ?? target.tagName} ${code}`;
    assert.deepEqual(page.playerKeys, expected === null ? [] : [expected], label);
    assert.equal(event.prevented, expected !== null, label);
  }
});

test('the wait for an animation frame pending when the page hides ends by a timer', async () => {
  const { host } = makeHost();
  host.takeKeyboard();
  let asked = 0;
  globalThis.requestAnimationFrame = () => { ++asked; };  // hidden, it never comes
  let woken = 0;
  host.waitFrame(() => { ++woken; });
  assert.equal(asked, 1);
  document.hidden = true;
  documentListeners.visibilitychange();
  await new Promise((resolve) => setTimeout(resolve, 5));
  assert.equal(woken, 1);
  // A second visibility change wakes nothing twice.
  documentListeners.visibilitychange();
  await new Promise((resolve) => setTimeout(resolve, 5));
  assert.equal(woken, 1);
  // While hidden, every wait is a timer.
  host.waitFrame(() => { ++woken; });
  await new Promise((resolve) => setTimeout(resolve, 40));
  assert.equal(woken, 2);
  assert.equal(asked, 1);
  document.hidden = false;
  host.release();
  assert.equal(documentListeners.visibilitychange, undefined);
});

test('Alt+Enter toggles fullscreen once per press and neither press nor release reaches the port', () => {
  const { host, page } = makeHost();
  key(host, 'keydown', 'AltLeft', { altKey: true });
  assert.equal(host.lastScanCode, 0x38);
  key(host, 'keydown', 'Enter', { altKey: true });
  key(host, 'keydown', 'Enter', { altKey: true, repeat: true });
  assert.equal(page.fullscreens, 1);
  assert.equal(host.lastScanCode, 0x38);
  key(host, 'keyup', 'Enter');
  assert.equal(host.lastScanCode, 0x38);
  // Enter alone is a key of the show again.
  key(host, 'keydown', 'Enter');
  assert.equal(host.lastScanCode, 0x1c);
});

test('RGB565 pixels reach the canvas with each channel widened by bit replication', () => {
  const { host } = makeHost();
  const pixels = [[0xffff, [255, 255, 255]], [0xf800, [255, 0, 0]], [0x07e0, [0, 255, 0]], [0x001f, [0, 0, 255]],
    [0x8410, [132, 130, 132]], [0x0821, [8, 4, 8]], [0x0000, [0, 0, 0]]];
  const screen = new Uint8Array(320 * 200 * 2);
  pixels.forEach(([p], i) => { screen[2 * i] = p & 0xff; screen[2 * i + 1] = p >> 8; });
  drawn.length = 0;
  host.draw(screen, 7);
  assert.equal(host.frameOnCanvas, 7);
  // The same screen at an odd address of the program's memory.
  const odd = new Uint8Array(new ArrayBuffer(screen.length + 1), 1, screen.length);
  odd.set(screen);
  host.draw(odd, 8);
  for (const rgba of drawn) {
    pixels.forEach(([p, rgb], i) => assert.deepEqual([...rgba.subarray(4 * i, 4 * i + 4)], [...rgb, 255], p.toString(16)));
  }
  assert.equal(drawn.length, 2);
});

test('the song is placed on the show clock: skipped to where the show is, by the output\'s timestamp', async () => {
  const posted = [];
  let context;
  let clock = 1000;
  const realNow = performance.now;
  setNow(() => clock);
  globalThis.AudioContext = class {
    constructor({ sampleRate }) { this.sampleRate = sampleRate; this.currentTime = 0; this.state = 'suspended';
      this.destination = {}; this.stamp = { contextTime: 0, performanceTime: 0 }; context = this; }
    get audioWorklet() { return { addModule: () => Promise.resolve() }; }
    createGain() { return { gain: { value: 1 }, connect() {} }; }
    getOutputTimestamp() { return this.stamp; }
    resume() { this.state = 'running'; this.onstatechange(); }
    close() { this.state = 'closed'; }
  };
  globalThis.AudioWorkletNode = class {
    constructor(ctx, name, options) { this.options = options;
      this.port = { postMessage: (m) => posted.push(m), onmessage: null }; }
    connect(node) { this.output = node; }
    disconnect() {}
  };
  try {
    const { host } = makeHost();
    host.setVolume(0.25);
    assert.equal(host.startAudio(22050, 2), true);
    assert.equal(host.audioStats.sampleRate, 22050);
    const lead = host.audioFramesWanted();
    assert.equal(lead, Math.ceil(0.12 * 22050));
    // Before the worklet is loaded the chunks wait, then go in order.
    host.pushAudio(Int16Array.from([-32768, 16384, 0, -1]), 2);
    host.pushAudio(Int16Array.from([100, 200]), 1);
    assert.equal(host.audioFramesWanted(), lead - 3);
    // The output starts 60 ms after the song did; what it plays now is heard
    // 30 ms later.
    clock = 1060;
    context.currentTime = 0;
    context.outputLatency = 0.03;
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(posted.map((m) => m.type), ['chunk', 'chunk', 'start']);
    assert.deepEqual([...posted[0].data[0]], [-1, 0]);
    assert.deepEqual([...posted[0].data[1]], [0.5, -1 / 32768]);
    assert.equal(posted[1].start, 2);
    // Device frame 0 was due 60 ms ago and context frame 0 is heard 30 ms from now.
    assert.equal(posted[2].startFrame, Math.round(-0.09 * 22050));
    // The output's first timestamps decide, though only 5 ms from the guess
    // and then 4 ms from that: for two seconds they settle.
    clock = 2100;
    context.stamp = { contextTime: 0.995, performanceTime: 2080 };
    const wanted = host.audioFramesWanted();
    assert.equal(wanted, Math.ceil((1.1 + 0.12) * 22050) - 3);
    assert.equal(posted.at(-1).startFrame, Math.round((0.995 + (1000 - 2080) / 1000) * 22050));
    clock = 2350;
    context.stamp = { contextTime: 1.249, performanceTime: 2330 };
    host.audioFramesWanted();
    assert.equal(posted.at(-1).startFrame, Math.round((1.249 + (1000 - 2330) / 1000) * 22050));
    // Settled, the clocks 6 ms apart are within jitter: nothing is posted.
    const count = posted.length;
    clock = 4400;
    context.stamp = { contextTime: 3.305, performanceTime: 4380 };
    host.audioFramesWanted();
    assert.equal(posted.length, count);
    // A second on, 15 ms: a drift, and the song moves.
    clock = 5500;
    context.stamp = { contextTime: 4.414, performanceTime: 5480 };
    host.audioFramesWanted();
    assert.equal(posted.length, count + 1);
    assert.equal(posted.at(-1).startFrame, Math.round((4.414 + (1000 - 5480) / 1000) * 22050));
    host.setVolume(0.5);
    host.stopAudio();
    assert.equal(context.state, 'closed');
    assert.equal(host.audioFramesWanted(), 0);
  } finally {
    setNow(realNow);
  }
});

test('paused, the song stands still with the show clock and is placed anew after', async () => {
  const posted = [];
  let context;
  let clock = 1000;
  const realNow = performance.now;
  setNow(() => clock);
  globalThis.AudioContext = class {
    constructor({ sampleRate }) { this.sampleRate = sampleRate; this.currentTime = 0; this.state = 'running';
      this.destination = {}; this.stamp = { contextTime: 0, performanceTime: 0 }; context = this; }
    get audioWorklet() { return { addModule: () => Promise.resolve() }; }
    createGain() { return { gain: { value: 1 }, connect() {} }; }
    getOutputTimestamp() { return this.stamp; }
    suspend() { this.state = 'suspended'; }
    resume() { this.state = 'running'; this.onstatechange?.(); }
    close() {}
  };
  globalThis.AudioWorkletNode = class {
    constructor() { this.port = { postMessage: (m) => posted.push(m), onmessage: null }; }
    connect() {}
    disconnect() {}
  };
  try {
    const { host } = makeHost();
    host.startAudio(44100, 2);
    await new Promise((resolve) => setTimeout(resolve, 0));
    clock = 1500;
    context.stamp = { contextTime: 0.5, performanceTime: 1500 };
    host.pushAudio(new Int16Array(2 * host.audioFramesWanted()), host.audioFramesWanted());
    assert.equal(posted.at(-2).startFrame, 0, 'context time 0 heard at the start');
    host.pauseAudio(true);
    assert.equal(context.state, 'suspended');
    clock = 4500;
    assert.equal(host.audioFramesWanted(), 0, 'nothing more is due while paused');
    // Three seconds later it plays on: the song goes on where it stood, its
    // frames due three seconds later, against a context clock that stood.
    context.currentTime = 0.6;
    host.pauseAudio(false);
    assert.equal(context.state, 'running');
    assert.equal(host.audioStats.startMs, 4000);
    clock = 4600;
    assert.equal(host.audioFramesWanted(), Math.ceil((0.6 + 0.12) * 44100) - Math.ceil((0.5 + 0.12) * 44100));
    // The stamp from before the pause is stale; a fresh one places the song.
    context.stamp = { contextTime: 0.7, performanceTime: 4600 };
    clock = 4850;
    host.audioFramesWanted();
    assert.equal(posted.at(-1).startFrame, Math.round((0.7 + (4000 - 4600) / 1000) * 44100));
    host.stopAudio();
  } finally {
    setNow(realNow);
  }
});

test('the page\'s volume is a gain between the worklet and the output', async () => {
  const gains = [];
  globalThis.AudioContext = class {
    constructor({ sampleRate }) { this.sampleRate = sampleRate; this.currentTime = 0; this.state = 'running';
      this.destination = { name: 'speakers' }; }
    get audioWorklet() { return { addModule: () => Promise.resolve() }; }
    createGain() { const g = { gain: { value: 1 }, connect(to) { this.to = to; } }; gains.push(g); return g; }
    resume() {}
    close() {}
  };
  let node;
  globalThis.AudioWorkletNode = class {
    constructor() { node = this; this.port = { postMessage() {}, onmessage: null }; }
    connect(to) { this.to = to; }
    disconnect() {}
  };
  const { host } = makeHost();
  host.setVolume(0.36);
  host.startAudio(44100, 2);
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(gains.length, 1);
  assert.equal(node.to, gains[0]);
  assert.equal(gains[0].to.name, 'speakers');
  assert.equal(gains[0].gain.value, 0.36);
  host.setVolume(0.04);
  assert.equal(gains[0].gain.value, 0.04);
  host.stopAudio();
});
