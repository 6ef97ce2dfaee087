// Not a test: what a frame costs in the page against the native program, in
// one run. The page plays the whole show on the virtual clock in headless
// chromium (every frame computed and drawn into the canvas, as fast as the
// page lets it run); the native program and the node program compute the same
// frames for --capture --no-frames. Each prints milliseconds per frame.
//
// Usage: node tests/web/measure_frame_cost.mjs NATIVE_BUILD_DIR [WEB_BUILD_DIR]
//        (after scripts/build-web.sh; run it on a quiet machine)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const native = path.resolve(process.argv[2] || 'build/release');
const web = path.resolve(process.argv[3] || path.join(root, 'build/web'));
const site = path.join(web, 'site');
const frames = fs.readFileSync(path.join(root, 'tests/golden/frames-orvane.tsv'), 'utf8').trim().split('\n').length - 1;

function timed(command, args, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-cost-'));
  const start = process.hrtime.bigint();
  const run = spawnSync(command, [...args, '--capture', dir, '--no-frames'], { env, encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  fs.rmSync(dir, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`${command}: ${run.stderr}`);
  return ms;
}

const clean = { ...process.env };
delete clean.BLASTER;
delete clean.ULTRASND;
const nativeMs = timed(path.join(native, 'orvane'), [], clean);
const nodeMs = timed('node', [path.join(web, 'orvane-node.js')],
  { ...clean, NODE_PATH: '/usr/share/nodejs', NODE_OPTIONS: '--no-experimental-fetch' });

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webp': 'image/webp', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  const file = path.join(site, path.normalize(new URL(req.url, 'http://x').pathname));
  fs.readFile(file, (error, data) => {
    if (error) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.ORVANE_CHROMIUM || '/usr/bin/chromium',
  headless: true, args, ignoreDefaultArgs: ['--user-data-dir'] });
let pageMs;
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?clock=virtual&build=orvane&device=speaker`);
  await page.waitForFunction(() => window.orvanePage !== undefined);
  await page.evaluate(() => {
    window.orvaneTimes = {};
    window.orvanePage.onFrame = (frame) => { if (frame === 0 || frame % 1000 === 0) window.orvaneTimes[frame] = performance.now(); };
  });
  await page.click('#start');
  await page.waitForFunction(() => window.orvanePage.exitCode !== undefined, { timeout: 600000, polling: 200 });
  const times = await page.evaluate(() => window.orvaneTimes);
  const last = Math.max(...Object.keys(times).map(Number));
  pageMs = ((times[last] - times[0]) / last) * frames;
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
}
const per = (ms) => `${(ms / frames).toFixed(3)} ms a frame`;
console.log(`${frames} frames of orvane, whole show:`);
console.log(`  native --capture --no-frames:           ${(nativeMs / 1000).toFixed(1)} s, ${per(nativeMs)}`);
console.log(`  WebAssembly under node, the same:       ${(nodeMs / 1000).toFixed(1)} s, ${per(nodeMs)} (${(nodeMs / nativeMs).toFixed(2)}x)`);
console.log(`  the page, virtual clock, canvas drawn:  ${(pageMs / 1000).toFixed(1)} s, ${per(pageMs)} (${(pageMs / nativeMs).toFixed(2)}x)`);
