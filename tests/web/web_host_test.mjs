// The browser side of the web platform, without a browser: keys to port 60h,
// RGB565 to canvas colours, and the song handed to the worklet.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// Just enough of a page for WebHost.
const drawn = [];
globalThis.document = {
  hidden: false,
  createElement: () => ({
    getContext: () => ({
      createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image) => drawn.push(Uint8ClampedArray.from(image.data)),
      drawImage: () => {},
    }),
  }),
};
globalThis.window = { addEventListener: () => {}, removeEventListener: () => {} };
const { WebHost, setOneScanCode } = await import('../../platform/web/web_host.js');

function makeHost() {
  const page = {
    fullscreens: 0,
    printed: [],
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
    ['Escape', 0x01], ['KeyA', 0x1e], ['Space', 0x39], ['Digit0', 0x0b], ['F10', 0x44],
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
  const rgba = drawn[0];
  pixels.forEach(([p, rgb], i) => assert.deepEqual([...rgba.subarray(4 * i, 4 * i + 4)], [...rgb, 255], p.toString(16)));
});

test('the song is rendered up to the audio clock plus the lead and handed over in order as floats', async () => {
  const posted = [];
  let context;
  globalThis.AudioContext = class {
    constructor({ sampleRate }) { this.sampleRate = sampleRate; this.currentTime = 0; this.state = 'running';
      this.destination = {}; context = this; }
    get audioWorklet() { return { addModule: () => Promise.resolve() }; }
    resume() {}
    close() { this.state = 'closed'; }
  };
  globalThis.AudioWorkletNode = class {
    constructor(ctx, name, options) { this.options = options;
      this.port = { postMessage: (m) => posted.push(m), onmessage: null }; }
    connect() {}
    disconnect() {}
  };
  const { host } = makeHost();
  assert.equal(host.startAudio(22050, 2), true);
  assert.equal(host.audioStats.sampleRate, 22050);
  const lead = host.audioFramesWanted();
  assert.equal(lead, Math.ceil(0.12 * 22050));
  // Before the worklet is loaded the chunks wait, then go in order.
  host.pushAudio(Int16Array.from([-32768, 16384, 0, -1]), 2);
  host.pushAudio(Int16Array.from([100, 200]), 1);
  assert.equal(host.audioFramesWanted(), lead - 3);
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(posted.map((m) => m.type), ['start', 'chunk', 'chunk']);
  assert.deepEqual([...posted[1].data[0]], [-1, 0]);
  assert.deepEqual([...posted[1].data[1]], [0.5, -1 / 32768]);
  assert.equal(posted[2].start, 2);
  // A second later, a second more is due.
  context.currentTime = 1;
  assert.equal(host.audioFramesWanted(), Math.ceil((1 + 0.12) * 22050) - 3);
  host.stopAudio();
  assert.equal(context.state, 'closed');
  assert.equal(host.audioFramesWanted(), 0);
});
