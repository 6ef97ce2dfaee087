// Not a test: how long seeks take in the page, as a visitor meets it (the
// wall clock, sound on, headless chromium), at 1 s, 3 s and 10 s after the
// first frame: a fresh page for each, then seeks across the show forward and
// back, each timed from the call to the first frame shown at its target.
// Prints each seek, each phase's spread, when the workers' parts arrived and
// what the snapshots take.
//
// Usage: node tests/web/measure_page_seeks.mjs [RUNS] [BUILD]   (after scripts/build-web.sh)
// ORVANE_SITE=DIR measures another build's site (an earlier one, copied
// aside); ORVANE_DELAYS=1,3 only those delays.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.ORVANE_SITE || path.join(root, 'build/web/site');
const runs = Number(process.argv[2] || 2);
const build = process.argv[3] || 'orvane';
const targets = [150.7, 25.3, 139.985, 66.6, 100.0, 5.5, 120.3, 80.8];
const delays = process.env.ORVANE_DELAYS ? process.env.ORVANE_DELAYS.split(',').map(Number) : [1, 3, 10];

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
const args = ['--headless', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
  `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.ORVANE_CHROMIUM || '/usr/bin/chromium',
  headless: true, args, ignoreDefaultArgs: ['--user-data-dir'], protocolTimeout: 60000 });
const spread = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  const q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return `min ${s[0].toFixed(0)}, median ${q(0.5).toFixed(0)}, 90% ${q(0.9).toFixed(0)}, max ${s.at(-1).toFixed(0)} ms`;
};
try {
  for (const delay of delays) {
    const all = [];
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html?build=${build}&device=sb16`);
      await page.waitForFunction(() => window.orvanePage !== undefined);
      await page.click('#start');
      await page.waitForFunction(() => (window.orvanePage.run?.host.frameOnCanvas ?? -1) >= 0,
        { timeout: 60000, polling: 5 });
      await new Promise((resolve) => setTimeout(resolve, delay * 1000));
      const result = await page.evaluate(async (list) => {
        const p = window.orvanePage;
        const original = p.shownFrame;
        let pending = null;
        p.shownFrame = (shown) => {
          original(shown);
          if (pending && shown.seekTarget === null && Math.abs(shown.seconds - pending.target) < 0.1) {
            pending.resolve(performance.now() - pending.start);
            pending = null;
          }
        };
        const times = [];
        for (const target of list) {
          times.push(await new Promise((resolve) => {
            pending = { target, resolve, start: performance.now() };
            p.seek(target);
          }));
        }
        return { times, grid: p.run.grid?.ms, fine: p.run.fineGrid?.ms, fineStart: p.run.fineGrid?.started - p.run.grid?.started, fineDownload: p.run.fineGrid?.downloadMs, firstPiece: p.run.fineGrid?.pieces?.[0]?.ms, parts: p.run.parts?.made.map((m) => m.ms) ?? [] };
      }, targets);
      console.log(`${delay} s after the first frame, run ${run + 1}: ` +
        targets.map((t, i) => `${t}: ${result.times[i].toFixed(0)}`).join(', ') + ' ms');
      console.log(`  grid taken ${result.grid?.toFixed(0)} ms after it was asked for, the fine one ${result.fine?.toFixed(0)} (asked at ${result.fineStart?.toFixed(0)}, downloaded in ${result.fineDownload?.toFixed(0)}, its first piece in at ${result.firstPiece?.toFixed(0)}); ` +
        `parts by then: ${result.parts.length}`);
      all.push(...result.times);
      if (delay === delays.at(-1) && run === runs - 1) {
        await page.waitForFunction(() => window.orvanePage.run.parts?.made.length === 17, { timeout: 60000 });
        await new Promise((resolve) => setTimeout(resolve, 3000));
        const end = await page.evaluate(() => ({
          parts: window.orvanePage.run.parts.made.map((m) => m.ms.toFixed(0)),
          hand: window.orvanePage.run.parts.handMs.map((ms) => ms.toFixed(1)),
          bytes: window.orvanePage.module._orvane_player_snapshot_bytes(),
        }));
        console.log(`  the workers' 17 parts, ms after the grid was asked for: ${end.parts.join(' ')}`);
        console.log(`  each snapshot handed to the program in (ms, on the page's thread): ${end.hand.join(' ')}`);
        console.log(`  the program's snapshots then: ${(end.bytes / 1e6).toFixed(1)} MB packed`);
      }
      await page.close();
    }
    console.log(`${delay} s after the first frame, ${all.length} seeks: ${spread(all)}`);
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
}
