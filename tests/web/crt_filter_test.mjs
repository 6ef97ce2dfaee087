// The page's crt shader (web/crt_filter.js) in headless chromium against the
// program's reference (picture/crt_filter.cpp, through orvane-crt-look) on a
// few frames made to exercise each part of the look: every channel of the
// read-back canvas within `tolerance` levels of the reference.
//
// Then the page itself: its toggle puts the look over the sharp canvas where
// the picture has the pixels for it, and says why not where it has not.
//
// Usage: node --test tests/web/crt_filter_test.mjs   (after the native and the web build)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const chromium = process.env.ORVANE_CHROMIUM || '/usr/bin/chromium';
const tool = process.env.ORVANE_CRT_LOOK ||
  path.join(root, 'build', process.env.ORVANE_PRESET || 'release', 'orvane-crt-look');
// The GPU works in single-precision floats with its own exp and pow; the
// reference encodes through a table. Two levels cover both.
const tolerance = 2;
const site = path.join(root, 'build/web/site');

// 320x200 RGB565 frames, little-endian bytes.
function frameOf(pixel) {
  const bytes = new Uint8Array(128000);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const p = pixel(x, y);
      bytes[2 * (y * 320 + x)] = p & 0xff;
      bytes[2 * (y * 320 + x) + 1] = p >> 8;
    }
  }
  return bytes;
}
const rgb565 = (r, g, b) => ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
const frames = {
  // Ramps of each channel and grey: the decode, the lines' widths, the encode.
  ramps: frameOf((x, y) => {
    const v = Math.floor((x * 255) / 319);
    return [rgb565(v, 0, 0), rgb565(0, v, 0), rgb565(0, 0, v), rgb565(v, v, v)][Math.floor(y / 50)];
  }),
  // One-pixel detail and hard edges: the beam's taps and the grille's phase.
  detail: frameOf((x, y) => ((x ^ y) & 1 ? 0xffff : (x % 7 === 0 ? rgb565(200, 40, 90) : 0))),
  // A white block and a dim one on black: halation only around the first.
  glow: frameOf((x, y) => {
    if (x >= 60 && x < 120 && y >= 80 && y < 120) return 0xffff;
    if (x >= 200 && x < 260 && y >= 80 && y < 120) return rgb565(90, 90, 90);
    return 0;
  }),
};
const cases = [
  { frame: 'ramps', width: 1440, height: 1080, curvature: 0 },
  { frame: 'detail', width: 1600, height: 1200, curvature: 0 },
  { frame: 'glow', width: 1440, height: 1080, curvature: 0.5 },
  { frame: 'detail', width: 1920, height: 1440, curvature: 1 },
];

let server;
let origin;
let browser;
let profile;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-crt-'));

before(async () => {
  assert.ok(fs.existsSync(tool), `${tool} is not built`);
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x').pathname;
    if (url === '/') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><canvas id="c"></canvas>');
      return;
    }
    if (url.startsWith('/site/')) {
      const file = path.join(site, path.basename(url));
      if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
      const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
        '.png': 'image/png' };
      res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(fs.readFileSync(file));
      return;
    }
    if (url === '/crt_filter.js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(fs.readFileSync(path.join(root, 'web/crt_filter.js')));
      return;
    }
    // The frames and the reference's pictures.
    const file = path.join(scratch, path.basename(url));
    if (!url.endsWith('.raw') || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-chromium-'));
  // SwiftShader: WebGL2 on the processor, the same on every machine.
  const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--user-data-dir'] });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

// The frame and the reference's picture of it, as files the page fetches.
function reference(c) {
  const frame = `${c.frame}.raw`;
  const picture = `${c.frame}-${c.width}-${c.curvature}.raw`;
  fs.writeFileSync(path.join(scratch, frame), frames[c.frame]);
  const run = spawnSync(tool, [path.join(scratch, frame), path.join(scratch, picture), `${c.width}x${c.height}`,
    '--curvature', String(c.curvature)], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return { frame, picture };
}

for (const c of cases) {
  test(`${c.frame} at ${c.width}x${c.height}, curvature ${c.curvature}: the shader within ${tolerance} levels`,
    { timeout: 120000 }, async () => {
    const files = reference(c);
    const page = await browser.newPage();
    try {
      await page.goto(origin, { waitUntil: 'load' });
      // Compared in the page: the pictures are megabytes.
      const result = await page.evaluate(async (files, width, height, curvature) => {
        const { CrtFilter } = await import('/crt_filter.js');
        const load = async (name) => new Uint8Array(await (await fetch(`/${name}`)).arrayBuffer());
        const canvas = document.getElementById('c');
        canvas.width = width;
        canvas.height = height;
        const filter = CrtFilter.create(canvas);
        if (!filter) return null;
        filter.draw(await load(files.frame), curvature);
        const got = filter.readPixels();
        const expected = await load(files.picture);
        let worst = 0;
        let worstAt = -1;
        let lit = 0;
        let sum = 0;
        for (let i = 0; i < width * height; ++i) {
          for (let ch = 0; ch < 3; ++ch) {
            const d = Math.abs(got[4 * i + ch] - expected[4 * i + ch]);
            sum += d;
            if (d > worst) { worst = d; worstAt = i; }
            if (expected[4 * i + ch] > 0) ++lit;
          }
        }
        return { worst, x: worstAt % width, y: Math.floor(worstAt / width), lit, mean: sum / (3 * width * height) };
      }, files, c.width, c.height, c.curvature);
      assert.ok(result, 'no WebGL2 in this chromium');
      // A blank canvas would match a blank reference: the frames light most of it.
      assert.ok(result.lit > c.width * c.height / 4, `only ${result.lit} channels lit`);
      assert.ok(result.worst <= tolerance, `a channel ${result.worst} levels off at ${result.x},${result.y}`);
      if (process.env.ORVANE_CRT_REPORT) console.log(JSON.stringify(result));
    } finally {
      await page.close();
    }
  });
}

for (const { scale, room } of [{ scale: 2, room: true }, { scale: 1, room: false }]) {
  test(`the page's toggle at ${scale} device pixels a CSS pixel: ${room ? 'the look' : 'sharp, and why'}`,
    { timeout: 120000 }, async () => {
    assert.ok(fs.existsSync(path.join(site, 'index.html')), `${site} is not built (scripts/build-web.sh)`);
    const page = await browser.newPage();
    try {
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      await page.setViewport({ width: 1400, height: 1100, deviceScaleFactor: scale });
      await page.goto(`${origin}/site/index.html?clock=virtual`, { waitUntil: 'load' });
      await page.waitForFunction(() => window.orvanePage !== undefined);
      await page.evaluate(() => {
        window.crtSeen = null;
        window.orvanePage.onFrame = () => {
          if (window.crtSeen !== null || !document.getElementById('crt').checked) return;
          const crt = document.getElementById('crt-screen');
          const gl = crt.getContext('webgl2');
          let lit = 0;
          if (!crt.hidden && gl) {
            const pixels = new Uint8Array(crt.width * crt.height * 4);
            gl.readPixels(0, 0, crt.width, crt.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
            for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) ++lit;
          }
          window.crtSeen = { hidden: crt.hidden, width: crt.width, height: crt.height, lit,
            sharpVisibility: document.getElementById('screen').style.visibility,
            note: document.getElementById('crt-note').hidden ? '' : document.getElementById('crt-note').textContent };
        };
      });
      await page.click('#start');
      // The toggle is in the player's bar, which comes with the picture.
      await page.waitForSelector('#crt', { visible: true, timeout: 60000 });
      await page.click('#crt');
      await page.waitForFunction(() => window.crtSeen !== null, { timeout: 60000, polling: 100 }).catch((error) => {
        throw new Error(`${error.message}: ${errors.join('; ')}`);
      });
      const seen = await page.evaluate(() => window.crtSeen);
      if (room) {
        assert.equal(seen.hidden, false, JSON.stringify(seen));
        assert.ok(seen.width >= 1440 && seen.height >= 1080, JSON.stringify(seen));
        assert.equal(seen.width * 3, seen.height * 4);
        assert.ok(seen.lit > seen.width * seen.height / 4, `only ${seen.lit} pixels lit`);
        assert.equal(seen.sharpVisibility, 'hidden');
        assert.equal(seen.note, '');
      } else {
        assert.equal(seen.hidden, true);
        assert.equal(seen.sharpVisibility, '');
        assert.match(seen.note, /needs a picture of at least 1440x1080/);
      }
    } finally {
      await page.close();
    }
  });
}
