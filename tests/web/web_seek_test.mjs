// The page's program as a player, under node with a host of its own: every
// frame it draws is the golden capture's frame of that index, whether it got
// there by playing, pausing, stepping, seeking forward or back, or starting
// at a moment (#t=). Prints how long each seek took, from the call to the
// target's frame on the canvas.
//
// Usage: node --test tests/web/web_seek_test.mjs   (after scripts/build-web.sh)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { webcrypto } from 'node:crypto';

// The page's program seeds its random device from the Web Crypto API, which
// node 18 has only as a module, not as a global.
if (globalThis.crypto === undefined) globalThis.crypto = webcrypto;

// zlib's CRC-32, as frames.tsv has it (node 18's zlib has no crc32).
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.ORVANE_SITE || path.join(root, 'build/web/site');
const fps = 70;

function readGolden(program) {
  const lines = fs.readFileSync(path.join(root, `tests/golden/frames-${program}.tsv`), 'utf8').trim().split('\n');
  return lines.slice(1).map((line) => parseInt(line.split('\t')[4], 16));
}
const golden = readGolden('orvane');
const landing = (seconds) => Math.ceil(seconds * fps - 1e-6);
const key = { pause: 0, step: 1, seekBack: 2, seekForward: 3, seekHome: 4, mute: 5 };

// Runs orvane-web with `args`; `script(frame, run)` is called at each frame drawn.
async function play(args, script) {
  const run = { frames: [], wrong: [], states: [], printed: '', module: null };
  const host = {
    lastScanCode: 0,
    audioChannels: 0,
    lastYield: performance.now(),
    takeKeyboard() {},
    print(text) { run.printed += text; },
    setGraphics() { return true; },
    present(screen, frame) {
      if (frame >= 0) {
        const crc = crc32(screen);
        run.frames.push(frame);
        if (crc !== golden[frame]) run.wrong.push(frame);
        script(frame, run);
      }
      return performance.now() - this.lastYield >= 15;
    },
    waitFrame(wakeUp) {
      setImmediate(() => {
        this.lastYield = performance.now();
        if (run.onWait) run.onWait(run);
        wakeUp();
      });
    },
    startAudio() { return false; },
    audioFramesWanted() { return 0; },
    pushAudio() {},
    stopAudio() {},
    shownFrame(seconds, scene, paused, seekTarget, endSeconds) {
      run.states.push({ seconds, scene, paused, seekTarget, endSeconds });
    },
    exit(code) { run.resolve(code); },
  };
  run.host = host;
  const ended = new Promise((resolve) => { run.resolve = resolve; });
  const { default: createOrvane } = await import(pathToFileURL(path.join(site, 'orvane-web.js')));
  run.module = await createOrvane({
    host,
    arguments: ['--virtual-clock', ...args],
    wasmBinary: fs.readFileSync(path.join(site, 'orvane-web.wasm')),
    print: () => {},
    printErr: (line) => { run.printed += line; },
  });
  run.code = await ended;
  return run;
}

test('seeks by snapshot, paused and playing, forward and back, land on the golden frames', async () => {
  const seeks = [];
  let step = 'start';
  const seek = (run, seconds) => {
    seeks.push({ seconds, from: performance.now(), cpu: process.cpuUsage(), frame: landing(seconds) });
    run.module._orvane_player_seek(seconds);
  };
  const done = (frame) => {
    const last = seeks[seeks.length - 1];
    if (last && last.ms === undefined && frame === last.frame) {
      last.ms = performance.now() - last.from;
      const cpu = process.cpuUsage(last.cpu);
      last.cpuMs = (cpu.user + cpu.system) / 1000;
    }
    return last && last.ms !== undefined;
  };
  const run = await play([], (frame, r) => {
    if (step === 'start' && frame === 100) {
      r.module._orvane_player_key(key.pause);
      step = 'building';
      // Paused, the snapshots are made while the page waits; seek once they reach 101 s.
      r.onWait = () => {
        if (step === 'building' && r.module._orvane_player_snapshot_seconds() >= 101) {
          step = 'flash';
          seek(r, 95.7);
        }
      };
    } else if (step === 'flash' && done(frame)) {
      step = 'stepped';
      r.module._orvane_player_key(key.step);
      r.module._orvane_player_key(key.step);
    } else if (step === 'stepped' && frame === landing(95.7) + 2) {
      step = 'playing';
      r.module._orvane_player_key(key.pause);
    } else if (step === 'playing' && frame === landing(95.7) + 40) {
      step = 'back';
      seek(r, 50);
    } else if (step === 'back' && done(frame)) {
      step = 'scene';
      seek(r, 90.7);
    } else if (step === 'scene' && done(frame)) {
      // Frame 6,999: the most frames a seek computes after its snapshot (frame 6,930).
      step = 'longest';
      seek(r, 99.985);
    } else if (step === 'longest' && done(frame)) {
      step = 'end';
    } else if (step === 'end' && frame === landing(99.985) + 30) {
      r.host.lastScanCode = 0x01;
    }
  });
  assert.equal(run.code, 0, run.printed);
  assert.deepEqual(run.wrong, [], 'frames that differ from the golden capture');
  assert.equal(step, 'end');
  for (const s of seeks) {
    assert.ok(s.ms !== undefined, `the seek to ${s.seconds} s landed on frame ${s.frame}`);
    console.log(`seek to ${s.seconds} s: ${s.ms.toFixed(1)} ms (${s.cpuMs.toFixed(1)} ms of processor time)`);
  }
  // The frame after the first seek's target was drawn paused, and the page heard of both states.
  assert.ok(run.states.some((s) => s.paused === 1 && s.seekTarget === 95.7));
  assert.ok(run.states.every((s) => Math.abs(s.endSeconds - 167.5) < 0.1));
});

test('--start-at starts at that moment on the golden frame', async () => {
  let first;
  const run = await play(['--start-at', '30.5'], (frame, r) => {
    if (first === undefined) first = frame;
    if (frame === landing(30.5) + 10) r.host.lastScanCode = 0x01;
  });
  assert.equal(run.code, 0, run.printed);
  assert.equal(first, landing(30.5));
  assert.deepEqual(run.wrong, []);
});

// Hands the program `bytes` as the page does with the build's grid file.
function handGrid(module, bytes, fromWorker = 0) {
  const at = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, at);
  const added = module._orvane_player_add_snapshot_grid(at, bytes.length, fromWorker);
  module._free(at);
  return added;
}

test('with the build\'s snapshot grid, seeks anywhere right after the start land on the golden frames', async () => {
  const grid = fs.readFileSync(path.join(site, 'orvane-grid.bin'));
  const damaged = Uint8Array.from(grid);
  damaged[grid.length >> 1] ^= 0xff;
  // Across the show soon after the start, far ahead of the page's own
  // snapshots: just past a grid point, the frame before the next (the longest
  // computation, 699 frames), back, near the start, into a flash, and last
  // from a snapshot the builder made after the flash's grid point while the
  // show stood paused there.
  const targets = [120.3, 139.985, 55.2, 3.0, 152.0, 158.55];
  const seeks = [];
  let step = 'start';
  let waits = 0;
  let added;
  let refused;
  const run = await play([], (frame, r) => {
    const last = seeks[seeks.length - 1];
    if (step === 'start' && frame === 5) {
      refused = handGrid(r.module, damaged);
      added = handGrid(r.module, grid);
      step = 0;
    }
    if (typeof step === 'number' && (!last || last.ms !== undefined || frame === last.frame)) {
      if (last && last.ms === undefined) last.ms = performance.now() - last.from;
      if (step === targets.length) {
        step = 'end';
        r.host.lastScanCode = 0x01;
        return;
      }
      if (step === targets.length - 1 && waits === 0) {
        // Paused for a while at the landing of the seek before: the builder
        // fills in from the grid point there, and the last seek uses its snapshot.
        r.module._orvane_player_key(key.pause);
        waits = 1;
        r.onWait = () => {
          if (waits > 0 && ++waits === 400) {
            r.onWait = null;
            r.module._orvane_player_key(key.pause);
          }
        };
        return;
      }
      if (waits > 0 && waits < 400) return;
      const seconds = targets[step++];
      seeks.push({ seconds, frame: landing(seconds), from: performance.now() });
      r.module._orvane_player_seek(seconds);
    }
  });
  assert.equal(run.code, 0, run.printed);
  assert.equal(refused, -1);
  assert.match(run.printed, /snapshot grid not used: /);
  // The program's own frame 0 stays; the other sixteen are the grid's.
  assert.equal(added, 16);
  assert.deepEqual(run.wrong, [], 'frames that differ from the golden capture');
  assert.equal(step, 'end');
  for (const s of seeks) {
    assert.ok(run.frames.includes(s.frame), `the seek to ${s.seconds} s landed on frame ${s.frame}`);
    console.log(`grid seek to ${s.seconds} s: ${s.ms.toFixed(1)} ms`);
  }
});

// The page's snapshot worker, as web/snapshot_worker.js runs it: the program
// with --snapshot-worker, given the grid, asked for the parts between its
// points; a part comes back a snapshot at a time, as a grid file of one each.
async function snapshotWorker(grid) {
  let wakeProgram = null;
  let made = null;
  let snapshots = [];
  const worker = {
    next(wakeUp) { wakeProgram = wakeUp; },
    done(bytes, last) {
      if (bytes.length > 0) snapshots.push(bytes);
      if (last) {
        made(snapshots);
        snapshots = [];
      }
    },
  };
  const { default: createOrvane } = await import(pathToFileURL(path.join(site, 'orvane-web.js')));
  const module = await createOrvane({
    worker,
    arguments: ['--snapshot-worker'],
    wasmBinary: fs.readFileSync(path.join(site, 'orvane-web.wasm')),
    print: () => {},
    printErr: () => {},
  });
  const added = handGrid(module, grid);
  return {
    added,
    part(from) {
      return new Promise((resolve) => {
        made = resolve;
        const wakeUp = wakeProgram;
        wakeProgram = null;
        setTimeout(() => wakeUp(from), 0);
      });
    },
  };
}

test('a snapshot worker\'s parts between the grid\'s points give seeks the golden frames', async () => {
  const grid = fs.readFileSync(path.join(site, 'orvane-grid.bin'));
  const worker = await snapshotWorker(grid);
  assert.equal(worker.added, 16);
  // The part of scene 12's flashes (140 s to 150 s), and the show's last (160 s to the end).
  const parts = [await worker.part(9800), await worker.part(11200)];
  const targets = [146.6, 149.99, 141.0, 167.0];
  const seeks = [];
  let step = 'start';
  const added = [];
  const run = await play([], (frame, r) => {
    const last = seeks[seeks.length - 1];
    if (step === 'start' && frame === 5) {
      handGrid(r.module, grid);
      for (const part of parts) {
        added.push(part.map((one) => handGrid(r.module, one, 1)).reduce((a, b) => a + b, 0));
      }
      step = 0;
    }
    if (typeof step === 'number' && (!last || frame === last.frame)) {
      if (last) last.ms = performance.now() - last.from;
      if (step === targets.length) {
        step = 'end';
        r.host.lastScanCode = 0x01;
        return;
      }
      const seconds = targets[step++];
      seeks.push({ seconds, frame: landing(seconds), from: performance.now() });
      r.module._orvane_player_seek(seconds);
    }
  });
  assert.equal(run.code, 0, run.printed);
  // 141 s to 149 s, and 161 s to 167 s: the show ends at frame 11,726; one
  // snapshot in each file.
  assert.deepEqual(parts.map((part) => part.length), [9, 7]);
  assert.deepEqual(added, [9, 7]);
  assert.deepEqual(run.wrong, [], 'frames that differ from the golden capture');
  for (const s of seeks) {
    assert.ok(run.frames.includes(s.frame), `the seek to ${s.seconds} s landed on frame ${s.frame}`);
    console.log(`seek to ${s.seconds} s from a worker's snapshot: ${s.ms.toFixed(1)} ms`);
  }
});
