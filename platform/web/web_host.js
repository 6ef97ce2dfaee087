// The browser side of the web platform: what web_platform.js hands over to.
//
// One WebHost serves one run of the program. It draws video memory into the
// page's canvas, turns KeyboardEvent.code into set-1 scan codes for port 60h,
// hands the viewer's keys to the page's player instead, plays the song
// through an AudioWorklet at the sound device's own rate, in step with the
// show clock, and passes the console text to the page. The page gives it the
// canvas and its callbacks; nothing here is shared between runs.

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

// The viewer's keys, as in the window, by the order of the program's
// PlayerKey. P, M and the full stop go by the symbol on the key, so that they
// follow the keyboard layout; the others by their place.
export const PlayerKey = { pause: 0, step: 1, seekBack: 2, seekForward: 3, seekHome: 4, mute: 5 };

export function playerKeyOf(event) {
  // With Ctrl, Alt or Meta they are the browser's shortcuts (Alt+Left: back).
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  switch (event.code) {
    case 'Space': return PlayerKey.pause;
    case 'ArrowLeft': return PlayerKey.seekBack;
    case 'ArrowRight': return PlayerKey.seekForward;
    case 'Home': return PlayerKey.seekHome;
    default: break;
  }
  switch (event.key) {
    case 'p': case 'P': return PlayerKey.pause;
    case '.': return PlayerKey.step;
    case 'm': case 'M': return PlayerKey.mute;
    default: return null;
  }
}

// Keys typed into the page's own fields are theirs, all but ESC, which
// always reaches the show: a slider (seek bar, volume) keeps the keys that
// move it, so Space still pauses after a drag; a checkbox keeps Space, which
// ticks it; a text field or a list keeps every key.
const sliderKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
function typedIntoField(event) {
  if (event.code === 'Escape') return false;
  const target = event.target;
  const tag = target?.tagName;
  if (tag === 'SELECT' || tag === 'TEXTAREA') return true;
  if (tag !== 'INPUT') return false;
  if (target.type === 'range') return sliderKeys.has(event.code);
  if (target.type === 'checkbox') return event.code === 'Space';
  return true;
}

// The screenshot of the window: the 320x200 picture scaled 5x6, nearest, so
// that it is 4:3 as the CRT showed it.
export const screenshotWidth = 1600;
export const screenshotHeight = 1200;

// Each RGB565 colour as the four bytes R, G, B, 255 of a canvas pixel, read
// as one word in the machine's byte order (as the program's memory and the
// canvas's are both read here). Made at the first frame.
let rgbaTable = null;
const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
function rgbaOf565() {
  if (rgbaTable) return rgbaTable;
  rgbaTable = new Uint32Array(65536);
  const bytes = new Uint8Array(rgbaTable.buffer);
  for (let p = 0; p < 65536; ++p) {
    const r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    bytes[4 * p] = (r << 3) | (r >> 2);
    bytes[4 * p + 1] = (g << 2) | (g >> 4);
    bytes[4 * p + 2] = (b << 3) | (b >> 2);
    bytes[4 * p + 3] = 255;
  }
  return rgbaTable;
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
// The song is placed on the show clock when the output starts and checked
// against it about once a second after; a drift past this is corrected, which
// costs an audible seam, so small jitter of the clocks is left alone.
const audioResyncSeconds = 0.01;
const audioCheckMs = 1000;
// For its first seconds an output's timestamps still settle (by a few
// milliseconds): until then every check places the song anew, and often.
const audioSettleMs = 2000;
const audioSettleCheckMs = 200;

export class WebHost {
  // page: {canvas, print(text, isError), graphics(on), exited(code),
  //        fullscreen(), drawn?(screen), onFrame?(frame, host), playerKey?(index),
  //        shownFrame?(seconds, scene, paused, seekTarget, endSeconds),
  //        screenshot?(blob)}; virtualClock: see web_platform.h.
  constructor(page, { virtualClock = false, workletUrl = new URL('audio_worklet.js', import.meta.url) } = {}) {
    this.page = page;
    this.virtualClock = virtualClock;
    this.workletUrl = workletUrl;
    this.lastScanCode = 0;
    this.swallowed = new Set();
    this.audioChannels = 0;
    this.audio = null;
    this.audioStats = { sampleRate: 0, channels: 0, state: 'none', played: 0, missing: 0 };
    this.volume = 1;
    this.lastYield = performance.now();
    this.pendingWake = null;
    this.frameOnCanvas = -1;
    this.source = document.createElement('canvas');
    this.source.width = screenWidth;
    this.source.height = screenHeight;
    this.sourceContext = this.source.getContext('2d');
    this.image = this.sourceContext.createImageData(screenWidth, screenHeight);
    this.pixels = new Uint32Array(this.image.data.buffer, this.image.data.byteOffset, screenWidth * screenHeight);
    this.onKey = (event) => this.key(event);
    this.onVisibility = () => this.visibilityChanged();
    this.yieldChannel = new MessageChannel();
    this.shown = null;
  }

  // --- keyboard ---
  takeKeyboard() {
    window.addEventListener('keydown', this.onKey, true);
    window.addEventListener('keyup', this.onKey, true);
    document.addEventListener('visibilitychange', this.onVisibility);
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
    if (typedIntoField(event)) return;
    // The viewer's keys and F12 belong to the player: neither their press
    // nor their release reaches the show's port.
    const player = playerKeyOf(event);
    if (down && (player !== null || event.code === 'F12')) {
      this.swallowed.add(event.code);
      event.preventDefault();
      // Held, only the step repeats: a held seek would pile up seeks.
      if (event.repeat && player !== PlayerKey.step) return;
      if (player !== null) this.page.playerKey?.(player);
      else this.screenshot();
      return;
    }
    const code = setOneScanCode(event.code);
    if (!code) return;
    this.lastScanCode = down ? code : code | releaseBit;
    // The page must not scroll or jump with the keys the show listens to;
    // Tab still moves the focus, so nobody is kept inside the show.
    if (!event.ctrlKey && !event.metaKey && !['F5', 'F11', 'Tab'].includes(event.code)) {
      event.preventDefault();
    }
  }

  // --- the player ---
  // From the program after each presented frame and each change of the
  // pause or a seek; the page shows the time and the seek bar from it.
  shownFrame(seconds, scene, paused, seekTarget, endSeconds) {
    this.shown = { seconds, scene, paused: !!paused, seekTarget: seekTarget < 0 ? null : seekTarget, endSeconds };
    this.page.shownFrame?.(this.shown);
  }

  // The picture now in the canvas as a 1600x1200 PNG.
  screenshotBlob() {
    const shot = document.createElement('canvas');
    shot.width = screenshotWidth;
    shot.height = screenshotHeight;
    const context = shot.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(this.source, 0, 0, screenshotWidth, screenshotHeight);
    return new Promise((resolve) => shot.toBlob(resolve, 'image/png'));
  }

  screenshot() {
    this.screenshotBlob().then((blob) => { if (blob) this.page.screenshot?.(blob); });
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
  // then scales to 4:3. A pixel at a time through a table of all 65,536
  // colours: a tenth of the time of widening the channels byte by byte.
  draw(screen, frame) {
    const from = littleEndian && screen.byteOffset % 2 === 0
      ? new Uint16Array(screen.buffer, screen.byteOffset, screen.length / 2)
      : Uint16Array.from({ length: screen.length / 2 }, (_, i) => screen[2 * i] | (screen[2 * i + 1] << 8));
    const to = this.pixels;
    const table = rgbaOf565();
    for (let i = 0; i < from.length; ++i) to[i] = table[from[i]];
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

  // Calls `f` from a task of its own, as soon as the tasks queued before it
  // have run: a message, not a timer (browsers slow the timers of pages in
  // the background to one a second, and nest even a zero timeout to 4 ms).
  afterMessage(f) {
    this.yieldChannel.port1.onmessage = f;
    this.yieldChannel.port2.postMessage(0);
  }

  // A seek computing its frames unseen lets the page take keys and draw the
  // bar now and then, with no display refresh to wait for.
  yieldSoon(wakeUp) {
    this.lastYield = performance.now();
    this.afterMessage(() => wakeUp());
  }

  // A seek asked for while the show waits for the next display refresh: the
  // show goes there now rather than up to a refresh later.
  wakeForSeek() {
    if (this.pendingWake) this.afterMessage(this.pendingWake);
  }

  waitFrame(wakeUp) {
    let woken = false;
    const resume = () => {
      // An animation frame and the timer that stands in for it may both come.
      if (woken) return;
      woken = true;
      this.pendingWake = null;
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
      this.pendingWake = resume;
      requestAnimationFrame(resume);
    }
  }

  // The animation frame asked for just before the page was hidden never
  // comes while it stays hidden: a timer ends that wait instead.
  visibilityChanged() {
    if (document.hidden && this.pendingWake) setTimeout(this.pendingWake, 0);
  }

  // --- sound ---
  // The sound device starts now, on the show clock: its frame n is heard at
  // performance.now() of this call plus n / rate. The AudioContext starts
  // some tens of milliseconds later and its output lags the graph by the
  // device's latency, so the worklet is told which of its frames is heard at
  // that moment, and what should already have played is skipped.
  startAudio(sampleRate, channels) {
    let context;
    try {
      context = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    } catch (error) {
      this.page.print(`No audio output at ${sampleRate} Hz (${error.message}); playing silently\n`, true);
      return false;
    }
    this.audioChannels = channels;
    const gain = context.createGain();
    gain.gain.value = this.volume;
    gain.connect(context.destination);
    this.audio = { context, gain, node: null, pending: [], pushed: 0, startMs: performance.now(), startFrame: null,
      checkedMs: 0, stampedMs: null, freshAfterMs: 0, pausedAtMs: null };
    this.audioStats = { sampleRate: context.sampleRate, channels, state: context.state, played: 0, missing: 0,
      startMs: this.audio.startMs, startFrame: null, contextFrame: 0, deviceFrame: 0 };
    const audio = this.audio;
    context.onstatechange = () => {
      this.audioStats.state = context.state;
      if (context.state === 'running') this.placeSong();
    };
    context.audioWorklet.addModule(this.workletUrl).then(() => {
      if (this.audio !== audio) return;
      audio.node = new AudioWorkletNode(context, 'orvane-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
      });
      audio.node.port.onmessage = (event) => {
        if (event.data.type !== 'played') return;
        Object.assign(this.audioStats, { played: event.data.played, missing: event.data.missing,
          contextFrame: event.data.contextFrame, deviceFrame: event.data.deviceFrame });
      };
      for (const chunk of audio.pending) audio.node.port.postMessage(chunk, chunk.data.map((d) => d.buffer));
      audio.pending = [];
      audio.node.connect(audio.gain);
      this.placeSong();
      if (audio.pausedAtMs === null) context.resume();
    }).catch((error) => {
      this.page.print(`No audio output (${error.message}); playing silently\n`, true);
    });
    return true;
  }

  // Whether the output has timestamped what it plays since it last started
  // (zeros until it first plays; a stale stamp across a pause).
  outputStamped() {
    const context = this.audio.context;
    return !!context.getOutputTimestamp && context.getOutputTimestamp().performanceTime > this.audio.freshAfterMs;
  }

  // The context's time heard at performance.now() `ms`: from the output's
  // own timestamp once it has one, else from the latencies it states.
  heardContextTime(ms) {
    const context = this.audio.context;
    if (this.outputStamped()) {
      const stamp = context.getOutputTimestamp();
      return stamp.contextTime + (ms - stamp.performanceTime) / 1000;
    }
    const latency = (context.baseLatency || 0) + (context.outputLatency || 0);
    return context.currentTime - latency + (ms - performance.now()) / 1000;
  }

  // Tells the worklet which of its frames device frame 0 is, where that
  // changed by more than jitter.
  placeSong() {
    const audio = this.audio;
    if (!audio || !audio.node || audio.context.state !== 'running' || audio.pausedAtMs !== null) return;
    const rate = audio.context.sampleRate;
    const stamped = this.outputStamped();
    const startFrame = Math.round(this.heardContextTime(audio.startMs) * rate);
    audio.checkedMs = performance.now();
    // The output's first timestamps correct the guess from the stated
    // latencies, however little; after them only a drift moves the song.
    if (stamped && audio.stampedMs === null) audio.stampedMs = audio.checkedMs;
    const exact = stamped && audio.checkedMs - audio.stampedMs < audioSettleMs;
    if (startFrame === audio.startFrame) return;
    if (audio.startFrame !== null && !exact && Math.abs(startFrame - audio.startFrame) < audioResyncSeconds * rate) {
      return;
    }
    audio.startFrame = startFrame;
    this.audioStats.startFrame = startFrame;
    audio.node.port.postMessage({ type: 'start', startFrame });
  }

  // Frames the program should render now: the device's frames up to the
  // show clock plus the lead.
  audioFramesWanted() {
    const audio = this.audio;
    if (!audio) return 0;
    // Paused, no more of the song is due.
    const now = audio.pausedAtMs ?? performance.now();
    const settling = audio.stampedMs === null || now - audio.stampedMs < audioSettleMs;
    if (now - audio.checkedMs >= (settling ? audioSettleCheckMs : audioCheckMs)) this.placeSong();
    const rate = audio.context.sampleRate;
    const lead = document.hidden ? hiddenAudioLeadSeconds : audioLeadSeconds;
    const due = Math.ceil(((now - audio.startMs) / 1000 + lead) * rate);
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

  // The program's pause: the sound device stands still with the show clock,
  // so after it device frame n is due the paused time later, and the output,
  // whose own clock stopped, is placed anew.
  pauseAudio(paused) {
    const audio = this.audio;
    if (!audio || paused === (audio.pausedAtMs !== null)) return;
    const now = performance.now();
    if (paused) {
      audio.pausedAtMs = now;
      audio.context.suspend();
      return;
    }
    audio.startMs += now - audio.pausedAtMs;
    this.audioStats.startMs = audio.startMs;
    audio.pausedAtMs = null;
    audio.stampedMs = null;
    audio.freshAfterMs = now;
    audio.context.resume();
    this.placeSong();
  }

  // The page's volume, 0..1, apart from the program's mute.
  setVolume(volume) {
    this.volume = volume;
    if (this.audio) this.audio.gain.gain.value = volume;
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
    document.removeEventListener('visibilitychange', this.onVisibility);
    this.pendingWake = null;
    this.stopAudio();
  }
}
