// The browser side of the web platform: what web_platform.js hands over to.
//
// One WebHost serves one run of the program. It draws video memory into the
// page's canvas, turns KeyboardEvent.code into set-1 scan codes for port 60h,
// plays the song through an AudioWorklet at the sound device's own rate and
// passes the console text to the page. The page gives it the canvas and its
// callbacks; nothing here is shared between runs.

// Set-1 scan codes; extended keys (arrows, right-hand modifiers, the
// navigation block) send E0h first and leave the second byte in the port.
const scanCodes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
  Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
  Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
  KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c,
  ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
  KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a,
  Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
  Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38,
  Space: 0x39, CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
  F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48,
  Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e,
  Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56,
  F11: 0x57, F12: 0x58, NumpadEnter: 0x1c, ControlRight: 0x1d, NumpadDivide: 0x35, AltRight: 0x38,
  Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f,
  ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
};
const releaseBit = 0x80;

export function setOneScanCode(code) {
  return scanCodes[code] || 0;
}

export const screenWidth = 320;
export const screenHeight = 200;
// On the virtual clock the program yields to the page this often (ms), so
// that keys, the test hooks and the picture still get their turn.
const virtualYieldMs = 15;
// How far ahead of the audio clock the song is rendered, in seconds: more
// than one display refresh of a busy page, less than anyone hears as lag.
// A hidden page gets its timers about once a second, so then the worklet is
// handed more than that.
const audioLeadSeconds = 0.12;
const hiddenAudioLeadSeconds = 1.5;

export class WebHost {
  // page: {canvas, print(text, isError), graphics(on), exited(code),
  //        fullscreen(), drawn?(screen), onFrame?(frame, host)}; virtualClock: see web_platform.h.
  constructor(page, { virtualClock = false, workletUrl = new URL('audio_worklet.js', import.meta.url) } = {}) {
    this.page = page;
    this.virtualClock = virtualClock;
    this.workletUrl = workletUrl;
    this.lastScanCode = 0;
    this.swallowed = new Set();
    this.audioChannels = 0;
    this.audio = null;
    this.audioStats = { sampleRate: 0, channels: 0, state: 'none', played: 0, missing: 0 };
    this.lastYield = performance.now();
    this.frameOnCanvas = -1;
    this.source = document.createElement('canvas');
    this.source.width = screenWidth;
    this.source.height = screenHeight;
    this.sourceContext = this.source.getContext('2d');
    this.image = this.sourceContext.createImageData(screenWidth, screenHeight);
    this.onKey = (event) => this.key(event);
    this.yieldChannel = new MessageChannel();
  }

  // --- keyboard ---
  takeKeyboard() {
    window.addEventListener('keydown', this.onKey, true);
    window.addEventListener('keyup', this.onKey, true);
  }

  key(event) {
    const down = event.type === 'keydown';
    const altEnter = (event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey;
    // Alt+Enter toggles fullscreen, as in the window; neither its press nor
    // its release reaches the show.
    if (down && altEnter) {
      this.swallowed.add(event.code);
      if (!event.repeat) this.page.fullscreen();
      event.preventDefault();
      return;
    }
    if (!down && this.swallowed.delete(event.code)) return;
    const code = setOneScanCode(event.code);
    if (!code) return;
    this.lastScanCode = down ? code : code | releaseBit;
    // The page must not scroll or jump with the keys the show listens to.
    if (!event.ctrlKey && !event.metaKey && event.code !== 'F5' && event.code !== 'F11' && event.code !== 'F12') {
      event.preventDefault();
    }
  }

  // --- console ---
  print(text, isError) {
    this.page.print(text, isError);
  }

  // --- screen ---
  setGraphics(on) {
    if (on && !this.sourceContext) return false;
    this.page.graphics(on);
    if (on) this.draw(new Uint8Array(screenWidth * screenHeight * 2), -1);
    return true;
  }

  // The 320x200 RGB565 screen into the canvas, channels widened by bit
  // replication; the canvas is an integer multiple of 320x200 drawn without
  // smoothing, so each emulated pixel is a block of one colour that the page
  // then scales to 4:3.
  draw(screen, frame) {
    const rgba = this.image.data;
    for (let i = 0, o = 0; i < screen.length; i += 2, o += 4) {
      const p = screen[i] | (screen[i + 1] << 8);
      const r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      rgba[o] = (r << 3) | (r >> 2);
      rgba[o + 1] = (g << 2) | (g >> 4);
      rgba[o + 2] = (b << 3) | (b >> 2);
      rgba[o + 3] = 255;
    }
    this.sourceContext.putImageData(this.image, 0, 0);
    const canvas = this.page.canvas;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(this.source, 0, 0, canvas.width, canvas.height);
    // A filter of the page's (the crt look) may draw the frame once more.
    if (this.page.drawn) this.page.drawn(screen);
    this.frameOnCanvas = frame;
    if (frame >= 0 && this.page.onFrame) this.page.onFrame(frame, this);
  }

  // Whether the program should now wait for the browser (waitFrame).
  present(screen, frame) {
    this.draw(screen, frame);
    if (!this.virtualClock) return true;
    return performance.now() - this.lastYield >= virtualYieldMs;
  }

  waitFrame(wakeUp) {
    const resume = () => {
      this.lastYield = performance.now();
      wakeUp();
    };
    if (this.virtualClock) {
      // A message, not a timer: browsers slow the timers of pages in the
      // background to one a second, messages not.
      this.yieldChannel.port1.onmessage = resume;
      this.yieldChannel.port2.postMessage(0);
    } else if (document.hidden) {
      // A hidden page gets no animation frames; the show goes on at 70 Hz.
      setTimeout(resume, 1000 / 70);
    } else {
      requestAnimationFrame(resume);
    }
  }

  // --- sound ---
  startAudio(sampleRate, channels) {
    let context;
    try {
      context = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    } catch (error) {
      this.page.print(`No audio output at ${sampleRate} Hz (${error.message}); playing silently\n`, true);
      return false;
    }
    this.audioChannels = channels;
    this.audio = { context, node: null, pending: [], pushed: 0, startTime: context.currentTime };
    this.audioStats = { sampleRate: context.sampleRate, channels, state: context.state, played: 0, missing: 0 };
    const audio = this.audio;
    context.onstatechange = () => { this.audioStats.state = context.state; };
    context.audioWorklet.addModule(this.workletUrl).then(() => {
      if (this.audio !== audio) return;
      audio.node = new AudioWorkletNode(context, 'orvane-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
      });
      audio.node.port.onmessage = (event) => {
        if (event.data.type !== 'played') return;
        this.audioStats.played = event.data.played;
        this.audioStats.missing = event.data.missing;
      };
      audio.node.port.postMessage({ type: 'start', startFrame: Math.round(audio.startTime * context.sampleRate) });
      for (const chunk of audio.pending) audio.node.port.postMessage(chunk, chunk.data.map((d) => d.buffer));
      audio.pending = [];
      audio.node.connect(context.destination);
      context.resume();
    }).catch((error) => {
      this.page.print(`No audio output (${error.message}); playing silently\n`, true);
    });
    return true;
  }

  // Frames the program should render now: the song up to the audio clock
  // plus the lead.
  audioFramesWanted() {
    const audio = this.audio;
    if (!audio) return 0;
    const rate = audio.context.sampleRate;
    const lead = document.hidden ? hiddenAudioLeadSeconds : audioLeadSeconds;
    const due = Math.ceil((audio.context.currentTime - audio.startTime + lead) * rate);
    return Math.max(0, due - audio.pushed);
  }

  pushAudio(interleaved, frames) {
    const audio = this.audio;
    if (!audio) return;
    const channels = this.audioChannels;
    const data = [];
    for (let ch = 0; ch < channels; ++ch) {
      const samples = new Float32Array(frames);
      for (let i = 0; i < frames; ++i) samples[i] = interleaved[i * channels + ch] / 32768;
      data.push(samples);
    }
    const chunk = { type: 'chunk', start: audio.pushed, data };
    audio.pushed += frames;
    if (audio.node) audio.node.port.postMessage(chunk, data.map((d) => d.buffer));
    else audio.pending.push(chunk);
  }

  stopAudio() {
    const audio = this.audio;
    if (!audio) return;
    this.audio = null;
    if (audio.node) audio.node.disconnect();
    audio.context.close();
    this.audioStats.state = 'closed';
  }

  // --- the end ---
  exit(code) {
    this.release();
    this.page.exited(code);
  }

  release() {
    window.removeEventListener('keydown', this.onKey, true);
    window.removeEventListener('keyup', this.onKey, true);
    this.stopAudio();
  }
}
