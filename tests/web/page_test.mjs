// The page in headless chromium (Debian's, driven by puppeteer-core).
//
// Each case opens the page on the virtual clock (frame k is the stored
// capture's frame k), starts it with a real mouse click, reads the canvas back
// at several frames and compares each with the golden CRC, checks the sound
// output runs at the card's own rate, and compares the console panel with what
// the node program prints for the same card. One case then holds ESC, waits
// for the end text and plays again; one plays on the wall clock.
//
// Usage: node --test tests/web/page_test.mjs   (after scripts/build-web.sh)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/web/site');
const chromium = process.env.ORVANE_CHROMIUM || '/usr/bin/chromium';

// Each sound card: the page's choice, the environment the node program gets,
// and the rate and channels its output must run at (0: the build is silent).
const cards = {
  sb16: { env: { BLASTER: 'A220 I5 D1 H5 T6' }, rate: 44100, channels: 2 },
  sbpro: { env: { BLASTER: 'A220 I5 D1 T4' }, rate: 22050, channels: 2 },
  speaker: { env: {}, rate: 18939, channels: 1 },
  gus: { env: { ULTRASND: '240,1,1,5,5' }, rate: 44100, channels: 2 },
};
// Frames spread over the first half of the show (every scene of it), each
// case its own, so that together they cover many more than one case could.
const cases = [
  { build: 'orvane', card: 'sb16', frames: [0, 61, 977, 2350, 4102], esc: true },
  { build: 'orvane', card: 'sbpro', frames: [1, 512, 1603, 3333, 5012] },
  { build: 'orvane', card: 'speaker', frames: [2, 777, 2048, 3500, 5555] },
  { build: 'orvane-gus', card: 'gus', frames: [0, 300, 1400, 2900, 4700] },
  { build: 'orvane-gus', card: 'sbpro', audio: false, frames: [3, 650, 1999, 3101, 4444] },
  { build: 'orvane-gus', card: 'speaker', audio: false, frames: [5, 1111, 2222, 3777, 5300] },
];
// Each case's chromium computes thousands of frames; side by side they share
// the processors, so no more run at once than there are pairs of them, and a
// case gets longer on a small machine than it needs on a large one.
const parallel = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const concurrency = Math.max(1, Math.floor(parallel / 2));
const caseTimeoutMs = parallel >= 8 ? 45000 : 90000;

function golden(build) {
  const lines = fs.readFileSync(path.join(root, `tests/golden/frames-${build}.tsv`), 'utf8').trim().split('\n');
  const crc = new Map();
  for (const line of lines.slice(1)) {
    const [frame, , , , value] = line.split('\t');
    crc.set(Number(frame), value);
  }
  return crc;
}

// The console of the node program for the same card (one frame per second:
// the whole show, quickly), as the panel shows it: CR LF as LF, no NUL.
function nodeConsole(build, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-console-'));
  try {
    const clean = { ...process.env, NODE_PATH: '/usr/share/nodejs', NODE_OPTIONS: '--no-experimental-fetch' };
    delete clean.BLASTER;
    delete clean.ULTRASND;
    const run = spawnSync('node', [path.join(root, `build/web/${build}-node.js`), '--capture', dir, '--no-frames',
      '--fps', '1'], { env: { ...clean, ...env }, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout.replace(/\r\n/g, '\n').replace(/[\r\0]/g, '');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png' };
const servers = [];

// A static server of the output folder, as any web host would be, on its own
// loopback address: chromium puts pages of one site into one renderer
// process, and the cases are to run side by side, not one after another.
async function serve(address) {
  const server = http.createServer((req, res) => {
    const file = path.join(site, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!file.startsWith(site)) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, (error, data) => {
      if (error) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, address, resolve));
  servers.push(server);
  return `http://${address}:${server.address().port}`;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `${site} is not built (scripts/build-web.sh)`);
});

after(() => {
  for (const server of servers) server.close();
});

// Each case has a browser of its own, with a fresh profile: pages that share
// a browser take turns (only the page in front runs freely), and the cases
// are to run side by side.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`];
  // Chromium refuses to start as root with its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--user-data-dir'] });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Installed in the page before the click: at each wanted frame, the canvas is
// read back, every block of scale x scale canvas pixels must be one colour,
// and the block colours narrowed back to RGB565 give the frame's CRC-32.
function watchFrames(wanted) {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  const want = new Set(wanted);
  window.orvaneChecks = { crc: {}, unevenBlocks: 0, scale: 0 };
  window.orvanePage.onFrame = (frame) => {
    if (!want.has(frame)) return;
    const canvas = window.orvanePage.canvas;
    const scale = canvas.width / 320;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const screen = new Uint8Array(128000);
    let crc = 0xffffffff;
    for (let y = 0; y < 200; ++y) {
      for (let x = 0; x < 320; ++x) {
        const at = (y * scale * canvas.width + x * scale) * 4;
        for (let dy = 0; dy < scale; ++dy) {
          for (let dx = 0; dx < scale; ++dx) {
            const o = at + (dy * canvas.width + dx) * 4;
            if (pixels[o] !== pixels[at] || pixels[o + 1] !== pixels[at + 1] || pixels[o + 2] !== pixels[at + 2]) {
              ++window.orvaneChecks.unevenBlocks;
            }
          }
        }
        const p = ((pixels[at] >> 3) << 11) | ((pixels[at + 1] >> 2) << 5) | (pixels[at + 2] >> 3);
        screen[2 * (y * 320 + x)] = p & 0xff;
        screen[2 * (y * 320 + x) + 1] = p >> 8;
      }
    }
    for (const byte of screen) crc = table[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    window.orvaneChecks.crc[frame] = ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
    window.orvaneChecks.scale = scale;
  };
}

let nextAddress = 2;
async function openPage(query) {
  const origin = await serve(`127.0.0.${nextAddress++}`);
  const browser = await launch();
  const page = await browser.browser.newPage();
  page.closeAll = () => browser.close();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/index.html?${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.orvanePage !== undefined);
  return { page, errors };
}

// The cases run side by side, each in its own page.
describe('the page', { concurrency }, () => {
  for (const c of cases) {
    const card = cards[c.card];
    const audible = c.audio !== false;
    test(`${c.build} with ${c.card}: golden frames, sound at ${audible ? card.rate : 'no'} Hz, console${c.esc ? ', ESC' : ''}`,
      { timeout: caseTimeoutMs }, async () => {
      const expectedConsole = nodeConsole(c.build, card.env);
        const crcs = golden(c.build);
        const { page, errors } = await openPage(`clock=virtual&build=${c.build}&device=${c.card}`);
        try {
          await page.evaluate(watchFrames, c.frames);
          await page.click('#start');
          await page.waitForFunction((n) => Object.keys(window.orvaneChecks.crc).length === n,
            { timeout: caseTimeoutMs - 10000, polling: 50 }, c.frames.length).catch(async (error) => {
          const state = await page.evaluate(() => ({ frame: window.orvanePage.run?.host.frameOnCanvas,
            checked: Object.keys(window.orvaneChecks.crc), text: window.orvanePage.text }));
          throw new Error(`${error.message}: ${JSON.stringify(state)}`);
        });
          const checks = await page.evaluate(() => window.orvaneChecks);
          assert.ok(checks.scale >= 1 && Number.isInteger(checks.scale), `canvas scale ${checks.scale}`);
          assert.equal(checks.unevenBlocks, 0, 'canvas blocks of one emulated pixel must be one colour');
          for (const frame of c.frames) assert.equal(checks.crc[frame], crcs.get(frame), `frame ${frame}`);

          const audio = await page.evaluate(() => window.orvanePage.run.host.audioStats);
          if (audible) {
            assert.equal(audio.sampleRate, card.rate);
            assert.equal(audio.channels, card.channels);
            await page.waitForFunction(() => window.orvanePage.run.host.audioStats.played > 0,
              { timeout: 5000, polling: 50 });
            assert.equal((await page.evaluate(() => window.orvanePage.run.host.audioStats)).state, 'running');
          } else {
            assert.equal(audio.state, 'none', 'the GUS build without a GUS plays no sound');
          }

          const startUp = expectedConsole.slice(0, expectedConsole.indexOf('Wait.') + 'Wait......'.length);
          assert.equal(await page.evaluate(() => window.orvanePage.text), startUp);

          if (c.esc) {
            // ESC is read once per frame, after the retrace: it must be held
            // past one, as on the PC.
            await page.keyboard.down('Escape');
            await page.waitForFunction(() => window.orvanePage.exitCode !== undefined, { timeout: 10000, polling: 20 });
            await page.keyboard.up('Escape');
            const end = await page.evaluate(() => ({
              code: window.orvanePage.exitCode,
              text: window.orvanePage.text,
              panel: document.getElementById('text').textContent,
              again: !document.getElementById('again').hidden,
              canvasHidden: document.getElementById('screen').hidden,
              audio: window.orvanePage.run === null,
            }));
            assert.equal(end.code, 0);
            assert.equal(end.text, expectedConsole, 'start-up lines and the end text, as the program prints them');
            assert.equal(end.panel, expectedConsole);
            assert.ok(end.again, '"Play again" is offered');
            assert.ok(end.canvasHidden, 'text mode hides the picture');

            // Play again: a fresh program from its start-up, frame for frame.
            await page.evaluate(watchFrames, [100]);
            await page.click('#again');
            await page.waitForFunction(() => window.orvaneChecks.crc[100] !== undefined,
              { timeout: 20000, polling: 50 });
            assert.equal(await page.evaluate(() => window.orvaneChecks.crc[100]), crcs.get(100), 'frame 100, again');
            assert.equal(await page.evaluate(() => window.orvanePage.text), startUp);
          }
          assert.deepEqual(errors, []);
        } finally {
          await page.closeAll();
        }
      });
  }

  test('orvane on the wall clock: frames follow the display, the show clock runs, sound plays',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('build=orvane&device=sbpro');
      try {
        await page.click('#start');
        await page.waitForFunction(() => (window.orvanePage.run?.host.frameOnCanvas ?? -1) >= 10,
          { timeout: 20000, polling: 50 });
        await page.waitForFunction(() => window.orvanePage.run.host.audioStats.played > 0, { timeout: 5000, polling: 50 });
        const audio = await page.evaluate(() => window.orvanePage.run.host.audioStats);
        assert.equal(audio.sampleRate, 22050);
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });
});
