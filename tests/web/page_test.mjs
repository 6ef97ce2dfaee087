// The page in headless chromium (Debian's, driven by puppeteer-core).
//
// Each case opens the page on the virtual clock (frame k is the stored
// capture's frame k), starts it with a real mouse click, reads the canvas back
// at several frames and compares each with the golden CRC, checks the sound
// output runs at the card's own rate, and compares the console panel with what
// the node program prints for the same card. One case then holds ESC, waits
// for the end text and plays again; one plays on the wall clock. Then the
// page as a visitor meets it: its layout in viewports from a phone's to 4K,
// every load failure said in the picture, the download's progress, a tab
// behind another, picture and sound together, fullscreen and the keys, the
// screenshot, the player's bar; and run.sh --web's server.
//
// Usage: node --test tests/web/page_test.mjs   (after scripts/build-web.sh)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import zlib from 'node:zlib';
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
// Each case's chromium computes thousands of frames, and once its first frame
// is shown the page starts up to four snapshot workers beside it; side by side
// the cases share the processors, so no more run at once than there are fours
// of them (more starve the sound of a tab behind another), and a case gets
// longer on a small machine than it needs on a large one (and the large one
// may be shared: at a load of 60 on 15 processors a case takes 45 s).
const parallel = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const concurrency = Math.max(1, Math.floor(parallel / 4));
const caseTimeoutMs = parallel >= 8 ? 75000 : 120000;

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
  '.png': 'image/png', '.webp': 'image/webp', '.json': 'application/json' };
const servers = [];

// A static server of the output folder, as any web host would be, on its own
// loopback address: chromium puts pages of one site into one renderer
// process, and the cases are to run side by side, not one after another.
// `faults` makes it a badly set up host: {'/name': {status} or {type}}, or
// a bad link ({damage: true}: one byte of the file changed on the way).
async function serve(address, faults = {}) {
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    const file = path.join(site, path.normalize(decodeURIComponent(name)));
    if (!file.startsWith(site)) { res.writeHead(403); res.end(); return; }
    const fault = faults[name] || {};
    if (fault.status) { res.writeHead(fault.status); res.end(); return; }
    fs.readFile(file, (error, data) => {
      if (error) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': fault.type || types[path.extname(file)] || 'application/octet-stream' });
      if (fault.damage) data[data.length >> 1] ^= 0x40;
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
async function openPage(query, { hash = '', viewport, faults } = {}) {
  const origin = await serve(`127.0.0.${nextAddress++}`, faults);
  const browser = await launch();
  const page = await browser.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.closeAll = () => browser.close();
  page.browserOf = browser.browser;
  page.origin = origin;
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/index.html?${query}${hash}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.orvanePage !== undefined);
  return { page, errors };
}

// Waits for the show's frame `frame` or later on the canvas.
// The CRC-32 of the 320x200 picture now in the page's canvas, narrowed to
// RGB565 as the captures store it (the canvas may be a whole multiple larger).
function pictureCrc(page) {
  return page.evaluate(() => {
    const canvas = window.orvanePage.canvas;
    const scale = canvas.width / 320;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const table = new Uint32Array(256).map((_, n) => {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      return c >>> 0;
    });
    let crc = 0xffffffff;
    for (let y = 0; y < 200; ++y) {
      for (let x = 0; x < 320; ++x) {
        const at = (y * scale * canvas.width + x * scale) * 4;
        const p = ((pixels[at] >> 3) << 11) | ((pixels[at + 1] >> 2) << 5) | (pixels[at + 2] >> 3);
        crc = table[(crc ^ (p & 0xff)) & 0xff] ^ (crc >>> 8);
        crc = table[(crc ^ (p >> 8)) & 0xff] ^ (crc >>> 8);
      }
    }
    return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
  });
}

// Seeks the page to `seconds` as its seek bar does; resolves, once the seek
// is done and frame `frame` is on the canvas, with the milliseconds it took.
function timedSeek(page, seconds, frame) {
  return page.evaluate((s, f) => new Promise((resolve) => {
    const start = performance.now();
    window.orvanePage.seek(s);
    const wait = () => {
      const done = window.orvanePage.shownState.seekTarget === null &&
        window.orvanePage.run.host.frameOnCanvas === f;
      if (done) resolve(performance.now() - start);
      else setTimeout(wait, 1);
    };
    wait();
  }), seconds, frame);
}

function frameReached(page, frame, timeout = 20000) {
  return page.waitForFunction((n) => (window.orvanePage.run?.host.frameOnCanvas ?? -1) >= n,
    { timeout, polling: 20 }, frame);
}

// In the page: how far the sound heard now is behind the show clock, in
// seconds, measured with the output's own timestamp. The worklet reports
// which device frame it rendered at which context frame; the timestamp says
// which context time is heard at which performance.now(); device frame n is
// due at the host's start of the sound plus n / rate.
function soundBehindShow() {
  const host = window.orvanePage.run.host;
  const stats = host.audioStats;
  const context = host.audio.context;
  const rate = context.sampleRate;
  const now = performance.now();
  const stamp = context.getOutputTimestamp();
  const heardContextFrame = (stamp.contextTime + (now - stamp.performanceTime) / 1000) * rate;
  const heardDeviceFrame = heardContextFrame - (stats.contextFrame - stats.deviceFrame);
  const dueDeviceFrame = ((now - stats.startMs) / 1000) * rate;
  return (dueDeviceFrame - heardDeviceFrame) / rate;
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

// One browser for the cases that compute little of the show, one page each.
describe('the page as a visitor meets it', { concurrency }, () => {
  test('the picture is the largest 4:3 box the viewport holds, from a phone to 4K, and nothing scrolls sideways',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('');
      try {
        // Width x height of the viewport, and the smallest share of the
        // bounding dimension the picture must take.
        const viewports = [[320, 568, 0.9], [375, 667, 0.9], [640, 360, 0.7], [844, 390, 0.8], [1366, 657, 0.8], [1920, 1080, 0.85],
          [3840, 2000, 0.9], [3840, 2160, 0.9]];
        for (const [width, height, share] of viewports) {
          await page.setViewport({ width, height });
          const box = await page.evaluate(() => {
            const r = document.getElementById('picture').getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
              scrollWidth: document.documentElement.scrollWidth, choices: document.getElementById('choices')
                .getBoundingClientRect().bottom };
          });
          const label = `${width}x${height}: ${JSON.stringify(box)}`;
          assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3 at ${label}`);
          assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height, `inside at ${label}`);
          assert.ok(box.scrollWidth <= width, `no sideways scrolling at ${label}`);
          assert.ok(box.choices <= height, `the choices above the fold at ${label}`);
          assert.ok(Math.max(box.width / width, box.height / height) >= share, `large enough at ${label}`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('every load failure is said in the picture, with what to do', { timeout: caseTimeoutMs }, async () => {
    // What the host does wrong, whether the click is needed to meet it, and
    // what the picture must then say.
    const failures = [
      [{ '/orvane-web.wasm': { status: 404 } }, true, /orvane-web\.wasm is missing on the server \(HTTP 404\)/,
        /Copy all of build\/web\/site/],
      [{ '/orvane-web.js': { status: 404 } }, true, /orvane-web\.js is missing on the server/, /build\/web\/site/],
      [{ '/orvane-web.js': { type: 'text/plain' } }, true, /orvane-web\.js is sent as text\/plain/,
        /text\/javascript/],
      [{ '/page.js': { status: 404 } }, false, /page\.js is missing on the server/, /build\/web\/site/],
      [{ '/web_host.js': { type: 'text/plain' } }, false, /web_host\.js is sent as text\/plain/,
        /\.\/run\.sh --web does/],
    ];
    const browser = await launch();
    try {
      for (const [faults, click, title, advice] of failures) {
        const origin = await serve(`127.0.0.${nextAddress++}`, faults);
        const page = await browser.browser.newPage();
        await page.goto(`${origin}/index.html?build=orvane`, { waitUntil: 'load' });
        if (click) {
          await page.waitForFunction(() => window.orvanePage !== undefined);
          await page.click('#start');
        }
        await page.waitForSelector('#failure:not([hidden])', { timeout: 10000 });
        const said = await page.evaluate(() => ({
          title: document.querySelector('#failure strong').textContent,
          advice: document.querySelector('#failure p').textContent,
          inPicture: document.getElementById('picture').contains(document.getElementById('failure')),
          start: !document.getElementById('start').hidden,
        }));
        const label = JSON.stringify(faults);
        assert.match(said.title, title, label);
        assert.match(said.advice, advice, label);
        assert.ok(said.inPicture && !said.start, label);
        await page.close();
      }
      // The .wasm sent as any type still plays: the page compiles its bytes.
      const origin = await serve(`127.0.0.${nextAddress++}`, { '/orvane-web.wasm': { type: 'application/octet-stream' } });
      const playing = await browser.browser.newPage();
      await playing.goto(`${origin}/index.html?build=orvane&device=speaker`, { waitUntil: 'load' });
      await playing.waitForFunction(() => window.orvanePage !== undefined);
      await playing.click('#start');
      await frameReached(playing, 5);
      await playing.close();
      // Opened as a file, the page's modules never run.
      const page = await browser.browser.newPage();
      await page.goto(`file://${site}/index.html`, { waitUntil: 'load' });
      await page.waitForSelector('#failure:not([hidden])', { timeout: 10000 });
      assert.match(await page.evaluate(() => document.getElementById('failure').textContent),
        /open it through a web server, e\.g\. \.\/run\.sh --web/);
    } finally {
      await browser.close();
    }
  });

  test('a slow download shows its progress against the whole program, through run.sh --web\'s server',
    { timeout: caseTimeoutMs }, async () => {
      const { origin, stop } = await servePython();
      const browser = await launch();
      try {
        const page = await browser.browser.newPage();
        const client = await page.createCDPSession();
        await client.send('Network.enable');
        // About 1.6 Mbit/s: the compressed program takes a few seconds.
        await client.send('Network.emulateNetworkConditions',
          { offline: false, latency: 20, downloadThroughput: 200000, uploadThroughput: 100000 });
        await page.goto(`${origin}/index.html?build=orvane&device=sbpro`, { waitUntil: 'domcontentloaded' });
        await page.waitForFunction(() => window.orvanePage !== undefined);
        await page.click('#start');
        await page.waitForFunction(() => {
          const bar = document.getElementById('download');
          return !document.getElementById('loading').hidden && bar.value > 0.05 && bar.value < 0.9;
        }, { timeout: 20000, polling: 20 });
        const text = await page.evaluate(() => document.getElementById('loadText').textContent);
        const total = (JSON.parse(fs.readFileSync(path.join(site, 'downloads.json'), 'utf8'))['orvane-web.wasm'] /
          1e6).toFixed(1);
        assert.match(text, new RegExp(`^Loading orvane-web\\.wasm: \\d+\\.\\d of ${total.replace('.', '\\.')} MB$`));
        await client.send('Network.emulateNetworkConditions',
          { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
        await frameReached(page, 5);
        assert.ok(await page.evaluate(() => document.getElementById('loading').hidden), 'the bar leaves');
      } finally {
        await browser.close();
        stop();
      }
    });

  test('orvane-gus with another card says it plays silently; the choices are remembered',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('');
      try {
        const notice = () => page.evaluate(() => {
          const n = document.getElementById('gusNotice');
          return n.hidden ? null : n.textContent + ' | ' + document.getElementById('startNote').textContent;
        });
        await page.select('#build', 'orvane-gus');
        await page.select('#device', 'sbpro');
        assert.match(await notice(), /only through a Gravis UltraSound: with the Sound Blaster Pro it shows the whole show silently.*\| silently/);
        await page.select('#device', 'gus');
        assert.equal(await notice(), null);
        await page.select('#device', 'speaker');
        await page.reload({ waitUntil: 'load' });
        await page.waitForFunction(() => window.orvanePage !== undefined);
        assert.deepEqual(await page.evaluate(() => [document.getElementById('build').value,
          document.getElementById('device').value]), ['orvane-gus', 'speaker']);
        assert.match(await notice(), /with the PC speaker only it shows/);
        // The address's choice comes before the remembered one.
        await page.goto(`${page.origin}/index.html?device=sb16`, { waitUntil: 'load' });
        assert.deepEqual(await page.evaluate(() => [document.getElementById('build').value,
          document.getElementById('device').value]), ['orvane-gus', 'sb16']);
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('a tab behind another plays on: the show keeps its time and the sound its samples',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('build=orvane&device=sbpro');
      try {
        await page.click('#start');
        await frameReached(page, 10);
        await page.waitForFunction(() => window.orvanePage.run.host.audioStats.played > 0, { timeout: 5000 });
        const other = await page.browserOf.newPage();
        await other.goto(`${page.origin}/favicon.png`);
        await other.bringToFront();
        await page.waitForFunction(() => document.hidden, { timeout: 5000 });
        // Counted from when the page behind has handed the worklet its longer
        // lead and the worklet (which reports every 0.2 s) has reported after
        // that: the gaps of a start-up starved beside the other cases are
        // still being counted when the page hides, and are not this case's.
        // (Polled by a timer: a hidden page gets no animation frames.)
        const handed = await page.waitForFunction(() => {
          const { audio } = window.orvanePage.run.host;
          return audio.pushed / audio.context.sampleRate - (performance.now() - audio.startMs) / 1000 >= 1
            && window.orvanePage.run.host.audioStats.contextFrame;
        }, { timeout: 10000, polling: 50 }).then((handle) => handle.jsonValue(),
          () => assert.fail('the page behind never handed the worklet a longer lead: its show stands still'));
        await page.waitForFunction((frame) => window.orvanePage.run.host.audioStats.contextFrame
          >= frame + 0.3 * window.orvanePage.run.host.audio.context.sampleRate,
        { timeout: 10000, polling: 50 }, handed);
        const before = await page.evaluate(() => ({ frame: window.orvanePage.run.host.frameOnCanvas,
          missing: window.orvanePage.run.host.audioStats.missing, at: performance.now() }));
        await new Promise((resolve) => setTimeout(resolve, 3000));
        const after = await page.evaluate(() => ({ frame: window.orvanePage.run.host.frameOnCanvas,
          missing: window.orvanePage.run.host.audioStats.missing, at: performance.now(),
          hidden: document.hidden }));
        assert.ok(after.hidden, 'still behind');
        const seconds = (after.at - before.at) / 1000;
        // The retraces go on: 70 a second where the machine keeps up, and
        // at a crawl on a busy one, but on (the show clock is the wall's).
        assert.ok(after.frame - before.frame >= 5 * seconds, JSON.stringify({ before, after }));
        // and the sound plays without gaps: 0.05 s short at most.
        assert.ok(after.missing - before.missing <= 0.05 * 22050, JSON.stringify({ before, after }));
        await page.bringToFront();
        await page.waitForFunction(() => !document.hidden, { timeout: 5000 });
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('picture and sound within 0.02 s: the song heard where the show clock is', { timeout: caseTimeoutMs },
    async (t) => {
      const { page, errors } = await openPage('build=orvane&device=sb16');
      try {
        await page.click('#start');
        await frameReached(page, 10);
        // Past the first seconds, while the output's timestamps settle.
        await page.waitForFunction(() => window.orvanePage.run.host.audioStats.played > 2.5 * 44100,
          { timeout: 10000, polling: 50 });
        const offsets = [];
        for (let i = 0; i < 8; ++i) {
          offsets.push(await page.evaluate(soundBehindShow));
          await new Promise((resolve) => setTimeout(resolve, 250));
        }
        t.diagnostic(`sound behind the show clock (s): ${offsets.map((o) => o.toFixed(4)).join(' ')}`);
        for (const offset of offsets) assert.ok(Math.abs(offset) < 0.02, offsets.join(' '));
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('fullscreen by Alt+Enter at any time; there the first ESC reaches the show (Keyboard Lock), Tab leaves it',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=sbpro');
      try {
        await page.evaluate(() => {
          window.orvaneLocks = [];
          const lock = navigator.keyboard.lock.bind(navigator.keyboard);
          navigator.keyboard.lock = (keys) => { window.orvaneLocks.push(keys); return lock(keys); };
        });
        const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
        const altEnter = async () => {
          await page.keyboard.down('Alt');
          await page.keyboard.press('Enter');
          await page.keyboard.up('Alt');
        };
        // Before the show.
        await altEnter();
        await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
        assert.equal(await fullscreen(), 'picture');
        await altEnter();
        await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
        await page.click('#start');
        await frameReached(page, 20);
        // Tab moves the focus on, out of the picture.
        assert.equal(await page.evaluate(() => document.activeElement.id), 'picture');
        await page.keyboard.press('Tab');
        assert.notEqual(await page.evaluate(() => document.activeElement.id), 'picture');
        await altEnter();
        await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
        // Each time fullscreen is entered: before the show and now.
        assert.deepEqual(await page.evaluate(() => window.orvaneLocks), [['Escape'], ['Escape']]);
        await page.keyboard.down('Escape');
        await page.waitForFunction(() => window.orvanePage.exitCode !== undefined, { timeout: 10000, polling: 20 });
        await page.keyboard.up('Escape');
        assert.equal(await page.evaluate(() => window.orvanePage.exitCode), 0);
        // The end text is outside the picture: the page leaves fullscreen for it.
        await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('the frame the show presented last is drawn before the screen turns to text', { timeout: caseTimeoutMs },
    async () => {
      const crcs = golden('orvane');
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=speaker');
      try {
        await page.evaluate(watchFrames, [400, 401]);
        // ESC goes down just as frame 400 is drawn: the show reads it after
        // it has presented frame 401, which no later retrace would draw.
        await page.evaluate(() => {
          const check = window.orvanePage.onFrame;
          window.orvaneDrawn = [];
          window.orvanePage.onFrame = (frame, host) => {
            window.orvaneDrawn.push(frame);
            check(frame, host);
            if (frame === 400) host.lastScanCode = 0x01;
          };
        });
        await page.click('#start');
        await page.waitForFunction(() => window.orvanePage.exitCode !== undefined, { timeout: 20000, polling: 20 });
        const end = await page.evaluate(() => ({ drawn: window.orvaneDrawn.slice(-3), crc: window.orvaneChecks.crc }));
        assert.deepEqual(end.drawn, [399, 400, 401]);
        assert.equal(end.crc[401], crcs.get(401), 'frame 401');
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('F12 downloads the frame on screen as a 1600x1200 PNG, each pixel a 5x6 block', { timeout: caseTimeoutMs },
    async () => {
      const crcs = golden('orvane');
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=sbpro');
      try {
        await page.evaluate(() => {
          window.orvaneDownloads = [];
          HTMLAnchorElement.prototype.click = function click() {
            window.orvaneDownloads.push({ name: this.download, href: this.href });
          };
        });
        await page.click('#start');
        await frameReached(page, 300);
        await page.evaluate(() => {
          const host = window.orvanePage.run.host;
          const take = host.screenshotBlob.bind(host);
          host.screenshotBlob = () => { window.orvaneShotFrame = host.frameOnCanvas; return take(); };
        });
        await page.keyboard.press('F12');
        await page.waitForFunction(() => window.orvaneDownloads.length === 1, { timeout: 5000 });
        const shot = await page.evaluate(async () => {
          const { name, href } = window.orvaneDownloads[0];
          const blob = await (await fetch(href)).blob();
          const image = await createImageBitmap(blob);
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const pixels = context.getImageData(0, 0, image.width, image.height).data;
          let uneven = 0;
          const screen = new Uint8Array(128000);
          for (let y = 0; y < 200; ++y) {
            for (let x = 0; x < 320; ++x) {
              const at = (6 * y * 1600 + 5 * x) * 4;
              for (let dy = 0; dy < 6; ++dy) {
                for (let dx = 0; dx < 5; ++dx) {
                  const o = at + (dy * 1600 + dx) * 4;
                  if (pixels[o] !== pixels[at] || pixels[o + 1] !== pixels[at + 1] || pixels[o + 2] !== pixels[at + 2]) ++uneven;
                }
              }
              const p = ((pixels[at] >> 3) << 11) | ((pixels[at + 1] >> 2) << 5) | (pixels[at + 2] >> 3);
              screen[2 * (y * 320 + x)] = p & 0xff;
              screen[2 * (y * 320 + x) + 1] = p >> 8;
            }
          }
          const table = new Uint32Array(256);
          for (let n = 0; n < 256; ++n) {
            let c = n;
            for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            table[n] = c >>> 0;
          }
          let crc = 0xffffffff;
          for (const byte of screen) crc = table[(crc ^ byte) & 0xff] ^ (crc >>> 8);
          return { name, type: blob.type, width: image.width, height: image.height, uneven,
            crc: ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0'), frame: window.orvaneShotFrame,
            port: window.orvanePage.run.host.lastScanCode };
        });
        assert.equal(shot.type, 'image/png');
        assert.match(shot.name, /^orvane.*\.png$/);
        assert.deepEqual([shot.width, shot.height, shot.uneven], [1600, 1200, 0]);
        assert.equal(shot.crc, crcs.get(shot.frame), `frame ${shot.frame}`);
        assert.notEqual(shot.port & 0x7f, 0x58, 'F12 is not the show\'s');
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('the player\'s bar and keys drive the program\'s exports and show what it reports', { timeout: caseTimeoutMs },
    async () => {
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=sbpro', { hash: '#t=96.5' });
      try {
        await page.click('#start');
        await frameReached(page, 10);
        const state = () => page.evaluate(() => ({
          bar: !document.getElementById('bar').hidden,
          hint: !document.getElementById('playerKeys').hidden,
          time: document.getElementById('time').textContent,
          seek: Number(document.getElementById('seek').value),
          play: document.getElementById('play').getAttribute('aria-label'),
          muted: document.getElementById('mute').getAttribute('aria-pressed'),
          idle: document.getElementById('picture').classList.contains('idle'),
          marks: [...document.querySelectorAll('#marks span')].map((m) => parseFloat(m.style.left)),
          args: window.orvanePage.module.arguments,
        }));
        // The moment of the address goes to the program.
        assert.deepEqual((await state()).args, ['--virtual-clock', '--start-at', '96.5']);
        const real = await page.evaluate(() => window.orvanePage.hasPlayer());
        if (!real) {
          // A program without the player's exports gets no bar and no hint.
          const before = await state();
          assert.ok(!before.bar && !before.hint, JSON.stringify(before));
          // Stand-ins for the exports, recording what the page asks of them,
          // and the program's report of a frame done by hand.
          await page.evaluate(() => {
            window.orvaneCalls = [];
            const module = window.orvanePage.module;
            module._orvane_player_key = (k) => window.orvaneCalls.push(['key', k]);
            module._orvane_player_seek = (s) => window.orvaneCalls.push(['seek', s]);
          });
        }
        if (real) {
          // The program reports its frames itself: the bar is there with the scenes marked (the next case
          // drives it).
          await page.waitForFunction(() => !document.getElementById('bar').hidden, { timeout: 5000 });
          const marks = (await state()).marks;
          assert.equal(marks.length, 11);
          assert.ok(Math.abs(marks[0] - (100 * 1250) / 6100) < 0.01, String(marks));
          assert.deepEqual(errors, []);
          return;
        }
        const report = (seconds, scene, paused, target) => page.evaluate((...a) =>
          window.orvanePage.run.host.shownFrame(...a, 167.52), seconds, scene, paused, target);
        await report(12.5, 2, 0, -1);
        let shown = await state();
        assert.ok(shown.bar && shown.hint, JSON.stringify(shown));
        assert.equal(shown.time, '0:12.5 / 2:47.5');
        assert.equal(shown.seek, 12.5);
        assert.equal(shown.play, 'Pause');
        // The scenes 2 to 12 begin at these shares of the seek bar.
        assert.equal(shown.marks.length, 11);
        assert.ok(Math.abs(shown.marks[0] - (100 * 1250) / 6100) < 0.01, String(shown.marks));
        assert.ok(Math.abs(shown.marks[10] - (100 * 5530) / 6100) < 0.01, String(shown.marks));
        if (!real) {
          // The window's keys, then the bar's buttons, then a click half way along the seek bar.
          for (const k of ['Space', 'Period', 'ArrowLeft', 'ArrowRight', 'Home', 'KeyM', 'KeyP']) {
            await page.keyboard.press(k);
          }
          await page.click('#play');
          await page.click('#mute');
          const bar = await (await page.$('#seek')).boundingBox();
          await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height / 2);
          const calls = await page.evaluate(() => window.orvaneCalls);
          assert.deepEqual(calls.slice(0, 9), [['key', 0], ['key', 1], ['key', 2], ['key', 3], ['key', 4], ['key', 5],
            ['key', 0], ['key', 0], ['key', 5]]);
          const seeks = calls.slice(9);
          assert.ok(seeks.length >= 1 && seeks.every(([what]) => what === 'seek'), JSON.stringify(seeks));
          assert.ok(Math.abs(seeks.at(-1)[1] - 167.52 / 2) < 3, JSON.stringify(seeks));
          assert.equal((await state()).muted, 'false', 'muted twice');
          // A new moment in the address goes there.
          await page.evaluate(() => { location.hash = '#t=30'; });
          await page.waitForFunction(() => window.orvaneCalls.at(-1)?.[1] === 30, { timeout: 5000, polling: 20 });
        }
        // Paused, with a seek being computed: the target is the time shown.
        await report(40, 3, 1, 50);
        shown = await state();
        assert.equal(shown.time, '0:50.0 / 2:47.5');
        assert.equal(shown.play, 'Play');
        // A link to the frame on screen.
        await report(40.25, 3, 1, -1);
        await page.click('#copyLink');
        const link = await page.evaluate(() => window.orvanePage.copiedLink);
        assert.equal(link, `${page.origin}/index.html?clock=virtual&build=orvane&device=sbpro#t=40.2`);
        // Playing and left alone, the bar goes; the pointer brings it back.
        await report(41, 3, 0, -1);
        await page.mouse.move(5, 5);
        await page.waitForFunction(() => document.getElementById('picture').classList.contains('idle'),
          { timeout: 6000, polling: 100 });
        const picture = await (await page.$('#picture')).boundingBox();
        await page.mouse.move(picture.x + picture.width / 2, picture.y + picture.height / 3);
        assert.equal((await state()).idle, false);
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('with the program\'s player: pause, a step, a seek and mute from the page, exactly the frames of the show',
    { timeout: caseTimeoutMs }, async (t) => {
      const crcs = golden('orvane');
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=sbpro');
      try {
        await page.click('#start');
        await frameReached(page, 70);
        if (!(await page.evaluate(() => window.orvanePage.hasPlayer()))) {
          t.skip('this program has no player exports');
          return;
        }
        const shown = () => page.evaluate(() => window.orvanePage.shownState);
        const canvasCrc = () => pictureCrc(page);
        const onCanvas = () => page.evaluate(() => window.orvanePage.run.host.frameOnCanvas);

        await page.keyboard.press('Space');
        await page.waitForFunction(() => window.orvanePage.shownState?.paused, { timeout: 5000, polling: 20 });
        const paused = await shown();
        const pausedFrame = await onCanvas();
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal((await shown()).seconds, paused.seconds, 'paused, the show clock stands still');
        assert.equal(await onCanvas(), pausedFrame, 'and so does the picture');
        assert.equal(await canvasCrc(), crcs.get(pausedFrame), `paused at frame ${pausedFrame}`);
        assert.ok(!(await page.evaluate(() => document.getElementById('picture').classList.contains('idle'))));

        await page.keyboard.press('Period');
        await page.waitForFunction((f) => window.orvanePage.run.host.frameOnCanvas > f, { timeout: 5000, polling: 20 },
          pausedFrame);
        await new Promise((resolve) => setTimeout(resolve, 200));
        assert.equal(await onCanvas(), pausedFrame + 1, 'one frame on');
        assert.equal(await canvasCrc(), crcs.get(pausedFrame + 1));
        assert.ok((await shown()).paused);

        // A seek as the seek bar asks for it, timed until its frame is on the
        // canvas: frame 6,720 is the first at or after 96 s at 70 fps.
        const took = await timedSeek(page, 96, 6720);
        t.diagnostic(`a seek to 96 s took ${took.toFixed(0)} ms in the page, to its frame on the canvas`);
        const there = await shown();
        assert.ok(there.paused, 'a seek while paused stays paused');
        assert.equal(await canvasCrc(), crcs.get(6720), 'after the seek');
        assert.match(await page.evaluate(() => document.getElementById('time').textContent),
          /^1:(35\.9|36\.0) \/ 2:47\.5$/);

        // Once the snapshots reach past a target, a seek there takes only what lies after the nearest.
        await page.waitForFunction(() => window.orvanePage.module._orvane_player_snapshot_seconds() >= 120,
          { timeout: 30000, polling: 100 });
        const quick = await timedSeek(page, 110, 7700);
        t.diagnostic(`with snapshots past it, a seek to 110 s took ${quick.toFixed(0)} ms`);
        assert.equal(await canvasCrc(), crcs.get(7700), 'after the seek to 110 s');

        await page.keyboard.press('KeyM');
        assert.equal(await page.evaluate(() => document.getElementById('mute').getAttribute('aria-pressed')), 'true');
        await page.keyboard.press('Space');
        await page.waitForFunction(() => !window.orvanePage.shownState.paused && window.orvanePage.shownState.seconds > 111,
          { timeout: 10000, polling: 20 });
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('Space on a focused button or slider of the bar pauses once; a focused checkbox keeps it',
    { timeout: caseTimeoutMs }, async () => {
      const { page, errors } = await openPage('clock=virtual&build=orvane&device=speaker');
      try {
        await page.click('#start');
        await frameReached(page, 50);
        await page.evaluate(() => {
          window.orvaneKeys = [];
          const playerKey = window.orvanePage.playerKey;
          window.orvanePage.playerKey = (k) => { window.orvaneKeys.push(k); playerKey(k); };
          window.orvaneTicks = 0;
          document.getElementById('crt').addEventListener('change', () => ++window.orvaneTicks);
        });
        // [focused, whether Space pauses or resumes, CRT ticks after it]
        for (const [id, toggles, ticks] of [['play', true, 0], ['mute', true, 0], ['seek', true, 0], ['crt', false, 1],
          ['copyLink', true, 1]]) {
          await page.mouse.move(100, 100);
          await page.mouse.move(120, 110);
          await page.focus(`#${id}`);
          const before = await page.evaluate(() => window.orvanePage.shownState.paused);
          await page.keyboard.press('Space');
          await new Promise((resolve) => setTimeout(resolve, 300));
          const after = await page.evaluate(() => ({ paused: window.orvanePage.shownState.paused,
            keys: window.orvaneKeys.splice(0), ticks: window.orvaneTicks, muted: window.orvanePage.muted }));
          assert.deepEqual(after.keys, toggles ? [0] : [], id);
          assert.equal(after.paused, toggles ? !before : before, id);
          assert.equal(after.ticks, ticks, id);
          assert.equal(after.muted, false, id);
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('right after the start, with the build\'s snapshot grid, seeks anywhere give exactly the show\'s frames',
    { timeout: caseTimeoutMs }, async (t) => {
      const crcs = golden('orvane-gus');
      const { page, errors } = await openPage('clock=virtual&build=orvane-gus&device=gus');
      try {
        await page.click('#start');
        await frameReached(page, 35);
        await page.keyboard.press('Space');
        await page.waitForFunction(() => window.orvanePage.run.grid?.added !== undefined, { timeout: 20000, polling: 20 });
        assert.equal(await page.evaluate(() => window.orvanePage.run.grid.added), 16, 'the grid taken');
        // The canvas, read back and narrowed to RGB565: its CRC-32.
        const canvasCrc = () => pictureCrc(page);
        const seekTo = async (seconds, why) => {
          const frame = Math.ceil(seconds * 70 - 1e-6);
          const took = await timedSeek(page, seconds, frame);
          t.diagnostic(`${why}: a seek to ${seconds} s took ${took.toFixed(0)} ms`);
          assert.equal(await page.evaluate(() => window.orvanePage.run.host.frameOnCanvas), frame);
          assert.equal(await canvasCrc(), crcs.get(frame), `the frame after the seek to ${seconds} s`);
        };
        // Far ahead of the page's own snapshots, forward and back, and the
        // frame before a grid point (the most frames computed from one).
        for (const seconds of [150.7, 12.4, 139.985, 66.6, 100.0]) await seekTo(seconds, 'as the workers start');
        // The second grid, fetched from this fast server: its points placed
        // by cost (91 of them, those of the first left out), and a seek from one.
        await page.waitForFunction(() => window.orvanePage.run.fineGrid?.added !== undefined,
          { timeout: 20000, polling: 20 });
        assert.equal(await page.evaluate(() => window.orvanePage.run.fineGrid.added), 91, 'the fine grid taken');
        await seekTo(43.7, 'with the fine grid');
        // Once the workers have made every part, from their snapshots.
        await page.waitForFunction(() => window.orvanePage.run.parts?.made.length === 17,
          { timeout: 60000, polling: 50 });
        const made = await page.evaluate(() => window.orvanePage.run.parts.made);
        t.diagnostic(`the workers' parts, ms after the grid was asked for: ${made.map((m) => m.ms.toFixed(0)).join(' ')}`);
        assert.ok(made.every((m) => m.added >= 0), JSON.stringify(made));
        for (const seconds of [75.3, 149.99, 20.0, 130.5]) await seekTo(seconds, 'with every part made');
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('a piece of the fine grid damaged on the way is refused whole, the others taken; seeks stay exact',
    { timeout: caseTimeoutMs }, async () => {
      const crcs = golden('orvane-gus');
      // The damaged piece's first point: a seek just after it computes from
      // an earlier point instead.
      const piece = fs.readFileSync(path.join(site, 'orvane-gus-grid-fine-2.bin'));
      const firstFrame = Number(piece.readBigUInt64LE(28));
      const { page, errors } = await openPage('clock=virtual&build=orvane-gus&device=gus',
        { faults: { '/orvane-gus-grid-fine-2.bin': { damage: true } } });
      try {
        await page.click('#start');
        await frameReached(page, 35);
        await page.keyboard.press('Space');
        await page.waitForFunction(() => window.orvanePage.run.fineGrid?.added !== undefined,
          { timeout: 30000, polling: 20 });
        const fine = await page.evaluate(() => window.orvanePage.run.fineGrid);
        assert.deepEqual(fine.pieces.map((p) => p.added > 0), [true, false, true, true], JSON.stringify(fine));
        assert.equal(fine.pieces[1].added, -1);
        assert.equal(fine.added, fine.pieces[0].added + fine.pieces[2].added + fine.pieces[3].added);
        const seconds = (firstFrame + 3) / 70;
        const frame = Math.ceil(seconds * 70 - 1e-6);
        await timedSeek(page, seconds, frame);
        assert.equal(await pictureCrc(page), crcs.get(frame), `the frame after the seek to ${seconds} s`);
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('a start at a moment (#t=) goes on from the grid point before it: exactly the show\'s frames there',
    { timeout: caseTimeoutMs }, async (t) => {
      const crcs = golden('orvane-gus');
      // The frame before a grid point (150 s), and two after it.
      const target = 149.985;
      const first = Math.ceil(target * 70 - 1e-6);
      const frames = [first, first + 1, first + 2];
      const { page, errors } = await openPage('clock=virtual&build=orvane-gus&device=gus', { hash: `#t=${target}` });
      try {
        await page.evaluate(watchFrames, frames);
        const clicked = await page.evaluate(() => performance.now());
        await page.click('#start');
        await page.waitForFunction((f) => window.orvaneChecks.crc[f] !== undefined, { timeout: 60000, polling: 20 },
          frames.at(-1));
        const run = await page.evaluate((c) => ({
          crc: window.orvaneChecks.crc,
          grid: window.orvanePage.run.grid,
          ms: performance.now() - c,
        }), clicked);
        t.diagnostic(`from the click to frame ${frames.at(-1)}: ${run.ms.toFixed(0)} ms; the grid: ${JSON.stringify(run.grid)}`);
        // Fetched with the program, taken while the start still computed, and the start sent on from it.
        assert.equal(run.grid.added, 16, `the grid taken: ${JSON.stringify(run.grid)}`);
        assert.equal(run.grid.restarted, true, 'the start went on from the grid');
        for (const frame of frames) assert.equal(run.crc[frame], crcs.get(frame), `frame ${frame}`);
        assert.deepEqual(errors, []);
      } finally {
        await page.closeAll();
      }
    });

  test('the seek bar\'s scenes are those of the show\'s scene table', { timeout: caseTimeoutMs }, async () => {
    const table = fs.readFileSync(path.join(root, 'show/timeline.h'), 'utf8');
    const rows = [...table.matchAll(/\{(\d+), (\d+), &Scenes::scene(\d+)\}/g)].map((m) => m.slice(1).map(Number));
    assert.equal(rows.length, 12);
    const { page } = await openPage('');
    try {
      const marks = await page.evaluate(async () => {
        const m = await import('./page.js');
        return { starts: m.sceneStartUnits, end: m.showEndUnits, endSeconds: m.unitSeconds(m.showEndUnits) };
      });
      assert.deepEqual(marks.starts, rows.map(([start]) => start));
      assert.equal(marks.end, rows.at(-1)[1]);
      assert.ok(Math.abs(marks.endSeconds - 167.52) < 0.01, String(marks.endSeconds));
    } finally {
      await page.closeAll();
    }
  });
});

// scripts/serve-web.py on a free port of the loopback, as ./run.sh --web runs it.
async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

async function servePython() {
  const port = await freePort();
  const child = spawn('python3', [path.join(root, 'scripts/serve-web.py'), String(port), site],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(); });
    child.once('exit', (code) => reject(new Error(`serve-web.py exited with ${code}`)));
  });
  return { origin: `http://127.0.0.1:${port}`, port, out, stop: () => child.kill() };
}

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

describe('run.sh --web\'s server', () => {
  test('sends each file with its type, the programs gzipped to who accepts it, and the favicon',
    { timeout: 20000 }, async () => {
      const { origin, out, stop } = await servePython();
      try {
        assert.match(out, /^Orvane in the browser: http:\/\/localhost:\d+\//);
        for (const name of ['orvane-web.wasm', 'orvane-gus-web.js']) {
          const file = fs.readFileSync(path.join(site, name));
          const packed = await get(`${origin}/${name}`, { 'accept-encoding': 'gzip, deflate, br' });
          assert.equal(packed.status, 200);
          assert.equal(packed.headers['content-encoding'], 'gzip', name);
          assert.equal(packed.headers.vary, 'Accept-Encoding');
          assert.match(packed.headers['content-type'], name.endsWith('.wasm') ? /^application\/wasm$/ : /^text\/javascript/);
          assert.ok(packed.body.length < file.length / 2, `${name}: ${packed.body.length} of ${file.length} bytes`);
          assert.ok(zlib.gunzipSync(packed.body).equals(file), `${name} unpacks to itself`);
          const plain = await get(`${origin}/${name}`);
          assert.equal(plain.headers['content-encoding'], undefined);
          assert.ok(plain.body.equals(file));
        }
        const icon = await get(`${origin}/favicon.png`);
        assert.deepEqual([icon.status, icon.headers['content-type']], [200, 'image/png']);
        const index = await get(`${origin}/`);
        assert.match(index.body.toString(), /<link rel="icon" href="favicon.png"/);
        const packedIndex = await get(`${origin}/`, { 'accept-encoding': 'gzip' });
        assert.equal(packedIndex.headers['content-encoding'], 'gzip');
        assert.ok(zlib.gunzipSync(packedIndex.body).equals(index.body));
        const poster = await get(`${origin}/poster.webp`);
        assert.equal(poster.headers['content-type'], 'image/webp');
        assert.ok(poster.body.length < 64000, `poster ${poster.body.length} bytes`);
        assert.equal((await get(`${origin}/no-such-file.js`)).status, 404);
      } finally {
        stop();
      }
    });

  test('a port in use is one line and an error exit, no traceback', { timeout: 20000 }, async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    try {
      const port = blocker.address().port;
      const run = spawnSync('python3', [path.join(root, 'scripts/serve-web.py'), String(port), site],
        { encoding: 'utf8', timeout: 10000 });
      assert.equal(run.status, 1);
      assert.equal(run.stdout, '');
      assert.equal(run.stderr, `serve-web: port ${port} is taken; stop what uses it or give another: ./run.sh --web PORT\n`);
    } finally {
      blocker.close();
    }
  });
});
