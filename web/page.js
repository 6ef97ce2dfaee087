// The page around the show: choices, download, start, the player's bar and
// keys, the console panel, play again.
import { WebHost, PlayerKey, screenWidth, screenHeight } from './web_host.js';
import { CrtView } from './crt_view.js';

// The sound cards of the README's table, as DOS users described them.
const devices = {
  gus: { ULTRASND: '240,1,1,5,5' },
  sb16: { BLASTER: 'A220 I5 D1 H5 T6' },
  sbpro: { BLASTER: 'A220 I5 D1 T4' },
  sb20: { BLASTER: 'A220 I5 D1 T3' },
  sb15: { BLASTER: 'A220 I5 D1 T2' },
  sb10: { BLASTER: 'A220 I5 D1 T1' },
  speaker: {},
};

// Where each of the twelve scenes begins, in the show's own time unit (half
// a BIOS tick, as the scene table holds it), and where the last one ends.
export const sceneStartUnits = [0, 1250, 1625, 1995, 2365, 2740, 3300, 4050, 4425, 4795, 5160, 5530];
export const showEndUnits = 6100;
const unitsPerSecond = (2 * 1193182) / 65536;
export const unitSeconds = (units) => units / unitsPerSecond;

// The bar's icons, drawn here rather than taken from a font that may lack them.
const svg = (path) => `<svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" fill="currentColor">${path}</svg>`;
const icons = {
  play: svg('<path d="M4 2.5v11l9-5.5z"/>'),
  pause: svg('<path d="M4 2.5h3v11H4zM9 2.5h3v11H9z"/>'),
  sound: svg('<path d="M2 6h3l4-3.5v11L5 10H2z"/><path d="M11 5.5c1.3 1.4 1.3 3.6 0 5M12.8 3.8c2.3 2.4 2.3 6 0 8.4" ' +
    'fill="none" stroke="currentColor" stroke-width="1.3"/>'),
  muted: svg('<path d="M2 6h3l4-3.5v11L5 10H2z"/><path d="M11 6l4 4M15 6l-4 4" stroke="currentColor" ' +
    'stroke-width="1.4"/>'),
  fullscreen: svg('<path d="M2 2h4.5v1.6H3.6v2.9H2zM13.5 2H9.5v1.6h2.4v2.9h1.6zM2 14h4.5v-1.6H3.6V9.5H2zM14 ' +
    '14H9.5v-1.6h2.9V9.5H14z"/>'),
};

// How long the bar stays after the pointer last moved over the playing show.
const barIdleMs = 2500;
// The most seeks a dragged seek bar asks for in a second.
const seekDragMs = 100;
const remembered = { device: 'orvane.device', build: 'orvane.build', volume: 'orvane.volume' };

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);

function recall(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;  // storage refused (a private window, a file of rules)
  }
}
function remember(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Not remembered, and nothing else lost.
  }
}

// The address's choices first, then those made on an earlier visit.
for (const name of ['device', 'build']) {
  const select = $(name);
  for (const value of [params.get(name), recall(remembered[name])]) {
    if (value && [...select.options].some((o) => o.value === value)) {
      select.value = value;
      break;
    }
  }
  select.addEventListener('change', () => {
    remember(remembered[name], select.value);
    describeChoice();
  });
}
// ?clock=virtual: every retrace is 1/70 s of show, as in the stored captures.
const virtualClock = params.get('clock') === 'virtual';

const crt = new CrtView({ toggle: $('crt'), canvas: $('crt-screen'), sharp: $('screen'), note: $('crt-note') });

// #t=SECONDS: the moment to start at.
export function momentOf(hash) {
  const match = /^#t=(\d+(?:\.\d+)?)$/.exec(hash);
  return match ? Number(match[1]) : null;
}

export function formatTime(seconds) {
  const tenths = Math.max(0, Math.floor(seconds * 10 + 1e-6));
  const minutes = Math.floor(tenths / 600);
  const rest = tenths - minutes * 600;
  return `${minutes}:${String(Math.floor(rest / 10)).padStart(2, '0')}.${rest % 10}`;
}

// The GUS build has no other player: with any other card it runs silently,
// which the page says before the click, not only in the option's label.
function describeChoice() {
  const silent = $('build').value === 'orvane-gus' && $('device').value !== 'gus';
  const notice = $('gusNotice');
  notice.hidden = !silent;
  if (silent) {
    const card = $('device').selectedOptions[0].textContent.replace(/ \(.*/, '');
    notice.textContent = `orvane-gus plays only through a Gravis UltraSound: with the ${card} it shows the ` +
      'whole show silently. Choose the Gravis UltraSound, or the program orvane, to hear the music.';
  }
  $('startNote').textContent = silent ? 'silently: orvane-gus needs the GUS' : 'with sound';
}
describeChoice();

const page = {
  canvas: $('screen'),
  drawn: (screen) => crt.draw(screen),
  run: null,
  text: '',
  module: null,
  muted: false,
  shownState: null,
  print(text, isError) {
    // The console's CR LF pairs are line ends; its NUL bytes show nothing.
    const clean = text.replace(/\r\n/g, '\n').replace(/[\r\0]/g, '');
    const span = document.createElement('span');
    if (isError) span.className = 'error';
    span.textContent = clean;
    $('text').append(span);
    page.text += clean;
  },
  graphics(on) {
    $('poster').hidden = on;
    $('screen').hidden = !on;
    crt.graphics(on);
    $('loading').hidden = true;
    if (on) fitCanvas();
    showBar();
  },
  fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('picture').requestFullscreen().then(lockEscape, () => {});
  },
  exited(code) {
    for (const worker of page.run?.parts?.workers ?? []) worker.terminate();
    page.run = null;
    page.module = null;
    page.exitCode = code;
    document.body.classList.add('ended');
    $('again').hidden = false;
    $('device').disabled = false;
    $('build').disabled = false;
    $('bar').hidden = true;
    $('loading').hidden = true;
    // The DOS console's last words are the end of the show.
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    $('console').scrollIntoView({ block: 'nearest' });
  },
  // The player: the program's exports, when this build has them.
  hasPlayer() {
    return typeof page.module?._orvane_player_key === 'function';
  },
  playerKey(key) {
    if (!page.hasPlayer()) return;
    page.module._orvane_player_key(key);
    if ([PlayerKey.seekBack, PlayerKey.seekForward, PlayerKey.seekHome].includes(key)) page.run?.host.wakeForSeek();
    if (key === PlayerKey.mute) setMuted(!page.muted);
    // A key is a movement too: the bar shows what it did.
    wakeBar();
  },
  seek(seconds) {
    if (!page.hasPlayer()) return;
    page.module._orvane_player_seek(seconds);
    page.run?.host.wakeForSeek();
  },
  shownFrame(shown) {
    page.shownState = shown;
    if (page.run && !page.run.grid) fetchGrid(page.run);
    if ($('bar').hidden) showBar();
    drawShown();
  },
  screenshot(blob) {
    const link = document.createElement('a');
    const seconds = page.shownState ? `-${page.shownState.seconds.toFixed(2)}s` : '';
    link.download = `orvane${seconds}.png`;
    link.href = URL.createObjectURL(blob);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  },
  // Set by whoever watches the frames go by (the page tests).
  onFrame: null,
};
window.orvanePage = page;

// The canvas: the largest whole multiple of 320x200 that the displayed box
// needs, so no emulated pixel is drawn wider than its neighbours.
function fitCanvas() {
  const box = (page.canvas.hidden ? $('picture') : page.canvas).getBoundingClientRect();
  const need = box.height * devicePixelRatio;
  const scale = Math.min(8, Math.max(1, Math.ceil(need / screenHeight)));
  if (page.canvas.width !== screenWidth * scale) {
    page.canvas.width = screenWidth * scale;
    page.canvas.height = screenHeight * scale;
  }
}
window.addEventListener('resize', fitCanvas);

// In fullscreen, ESC is the show's where the browser lets a page have it
// (Keyboard Lock): the browser then leaves fullscreen on a held ESC instead.
function lockEscape() {
  if (navigator.keyboard?.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
}
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && navigator.keyboard?.unlock) navigator.keyboard.unlock();
  fitCanvas();
});

// --- the download ---
// The programs' sizes as the page receives them (downloads.json, written by
// the build), since a server that sends them compressed states only the
// compressed length.
const downloadSizes = fetch('downloads.json').then((r) => (r.ok ? r.json() : {})).catch(() => ({}));

function showProgress(name, received, total) {
  const mb = (bytes) => (bytes / 1e6).toFixed(1);
  $('loadText').textContent = total ? `Loading ${name}: ${mb(received)} of ${mb(total)} MB` :
    `Loading ${name}: ${mb(received)} MB`;
  const bar = $('download');
  if (total) bar.value = Math.min(1, received / total);
  else bar.removeAttribute('value');
}

// The .wasm, fetched by the page so that it can show the progress, and
// compiled while it arrives.
async function fetchProgram(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new LoadFailure(`${name} could not be fetched`,
      `The server does not answer (${error.message}): check it runs, then reload.`);
  }
  if (!response.ok) {
    throw new LoadFailure(`${name} is missing on the server (HTTP ${response.status})`,
      'Copy all of build/web/site to the server, as scripts/build-web.sh makes it, then reload.');
  }
  const sizes = await downloadSizes;
  const length = Number(response.headers.get('content-length')) || 0;
  const total = sizes[name] || (response.headers.get('content-encoding') ? 0 : length);
  let received = 0;
  showProgress(name, 0, total);
  const counted = response.body.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      received += chunk.byteLength;
      showProgress(name, received, total);
      controller.enqueue(chunk);
    },
  }));
  // Whatever type the server gave it: the bytes are what count.
  return new Response(counted, { headers: { 'content-type': 'application/wasm' } });
}

// The build's coarse snapshot grid (a few MB), fetched once the show is on
// screen so that it never delays the first frame: with it a seek anywhere
// computes from the grid point before its target, seconds of the show at
// most, while the program's own snapshots fill in. Without it (an older
// server, a failed download) seeks still work, only slower far ahead.
//
// A start at a moment (#t=) fetches it with the program instead, since that
// start is a seek: it is handed over as soon as the program can take it
// (its snapshot run has started up), and if the start is still computing
// towards the moment then, the program is sent there again, now from the
// grid point before it.
function fetchGrid(run, startAt = null) {
  run.grid = { started: performance.now() };
  // The fine grid's points go in after this grid's (the program checks
  // them against the same identity, and a start at a moment goes on from
  // the later point).
  run.gridTaken = new Promise((resolve) => { run.gridHandedOver = resolve; });
  fetch(`${run.build}-grid.bin`)
    .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(`HTTP ${response.status}`))))
    .then((buffer) => {
      run.grid.downloadMs = performance.now() - run.grid.started;
      run.grid.bytesPerMs = buffer.byteLength / Math.max(run.grid.downloadMs, 1);
      // The fine grid comes while this one is checked and handed over.
      if (fastEnoughForFineGrid(run.grid.bytesPerMs)) fetchFineGrid(run, startAt);
      return programReady(run).then(() => buffer);
    })
    .then((buffer) => {
      const module = page.module;
      if (page.run !== run || typeof module?._orvane_player_add_snapshot_grid !== 'function') return;
      const bytes = new Uint8Array(buffer);
      const at = module._malloc(bytes.length);
      module.HEAPU8.set(bytes, at);
      run.grid.added = module._orvane_player_add_snapshot_grid(at, bytes.length, 0);
      module._free(at);
      run.grid.ms = performance.now() - run.grid.started;
      if (run.grid.added < 0) {
        stopWorkers(run);
        return;
      }
      if (startingAt(startAt)) {
        run.grid.restarted = true;
        page.seek(startAt);
      }
      run.gridChecked = buffer;
      run.gridHandedOver();
      // With a fine grid coming, the workers wait for it (below).
      if (!run.fineGrid) startWorkers(run);
    })
    .catch((error) => {
      stopWorkers(run);
      run.grid.error = error.message;
      console.warn(`${run.build}-grid.bin: ${error.message}; seeks far ahead compute from the start`);
    });
}

// The grid's points between its 10 s ones, placed by what the frames cost
// (about 34 MB more: closer together in the heavy scenes), so that a seek
// computes about as long anywhere before the workers have got there. Only
// where the first grid came at 4 MB/s or more (the fine one then takes some
// seconds) and the visitor has not asked to save data; elsewhere the workers
// fill in alone.
function fastEnoughForFineGrid(bytesPerMs) {
  if (navigator.connection?.saveData) return false;
  return bytesPerMs >= 4000;
}

// Whether the program still computes its start at `startAt` (#t=).
function startingAt(startAt) {
  const shown = page.shownState;
  return startAt !== null && (shown === null || shown.seekTarget === startAt);
}

// Resolves once the run's program can take a grid: at once, or when the
// program says so (a timer could wait for the whole of a start's seek on
// the virtual clock, whose yields are messages, which go first).
function programReady(run) {
  return new Promise((resolve) => {
    const module = page.module;
    if (page.run !== run || !module) return;
    // Its exports answer only once the program runs (a grid can come first).
    if (module.calledRun && module._orvane_player_snapshots_ready?.() === 1) {
      resolve();
      return;
    }
    const earlier = module.snapshotsReady;
    module.snapshotsReady = () => {
      earlier?.();
      if (page.run === run) resolve();
    };
  });
}

// The fine grid comes in pieces (the build deals its points out so that
// each piece halves the spans the ones before it left), fetched one after
// the other and each handed over as it comes: the first halves the spans
// long before the last is in (fetched all at once, none would come before
// all have; on a local network that would be a few tenths of a second
// sooner for the last).
const finePieces = 4;

function fetchFineGrid(run, startAt) {
  run.fineGrid = { started: performance.now(), pieces: [] };
  const downloads = [];
  let before = Promise.resolve();
  for (let k = 1; k <= finePieces; ++k) {
    const name = `${run.build}-grid-fine-${k}.bin`;
    // The next piece after this one has come or failed.
    before = before.catch(() => {}).then(() => fetch(name)).then((response) => (response.ok ?
      response.arrayBuffer() : Promise.reject(new Error(`${name}: HTTP ${response.status}`))));
    // Told by the hand-over below (this marks it seen if that has ended).
    before.catch(() => {});
    downloads.push(before);
  }
  (async () => {
    let added = 0;
    for (const download of downloads) {
      let buffer;
      try {
        buffer = await download;
      } catch (error) {
        // A piece missing leaves its points to the workers; the others still come.
        run.fineGrid.pieces.push({ error: error.message, added: -1 });
        console.warn(`${run.build}'s fine grid: ${error.message}`);
        continue;
      }
      const piece = { downloadMs: performance.now() - run.fineGrid.started };
      run.fineGrid.pieces.push(piece);
      // Taken at once, even between the frames of a seek being computed:
      // seeks one after the other (a dragged bar) would hold it back for good.
      await run.gridTaken;
      const module = page.module;
      if (page.run !== run || !module) return;
      const bytes = new Uint8Array(buffer);
      const at = module._malloc(bytes.length);
      module.HEAPU8.set(bytes, at);
      piece.added = module._orvane_player_add_snapshot_grid(at, bytes.length, 0);
      module._free(at);
      piece.ms = performance.now() - run.grid.started;
      // A piece is taken whole or not at all; the others still come.
      if (piece.added > 0) added += piece.added;
    }
    run.fineGrid.downloadMs = Math.max(0, ...run.fineGrid.pieces.map((p) => p.downloadMs ?? 0));
    run.fineGrid.ms = performance.now() - run.grid.started;
    run.fineGrid.added = added;
    startWorkers(run);
    // Its points before the moment are at or after the coarse one's.
    if (added > 0 && startingAt(startAt)) {
      run.fineGrid.restarted = true;
      page.seek(startAt);
    }
  })().catch((error) => {
    startWorkers(run);
    run.fineGrid.error = error.message;
    console.warn(`${run.build}'s fine grid: ${error.message}`);
  });
}

// Workers, each running its own instance of the program at full speed, fill
// in the snapshots between the grid's points, the part where the viewer is
// first, then those after it, then those before, handing over each snapshot
// as it is made; a part (ten seconds of the show) takes one about a second.
// Four at most, leaving the page's thread and one more core: each holds a
// program's memory (about 70 MB) until the parts are all made, when they end.
// They start once the page's program has taken the grid, and where the fine
// grid comes, once it is in (not with the first frame, when the page starts
// its sound and takes the grids: four start-ups at full speed beside that
// can starve the sound, and the downloads, of a busy machine), given the
// program the page has compiled already rather than fetching and compiling
// it again.
const gridSeconds = 10;
const workerCount = Math.min(4, Math.max(1, (navigator.hardwareConcurrency || 2) - 2));

function startWorkers(run) {
  if (run.workersStopped || run.parts || !run.gridChecked || page.run !== run) return;
  const end = Math.ceil(unitSeconds(showEndUnits) / gridSeconds);
  run.parts = { todo: new Set(Array.from({ length: end }, (_, k) => k * gridSeconds * 70)), made: [],
    queue: [], workers: [], added: {}, handMs: [] };
  const nextPart = () => {
    const viewer = (page.shownState?.seconds ?? 0) * 70;
    const todo = [...run.parts.todo];
    if (todo.length === 0) return undefined;
    // The part the viewer is in, then onwards, then back from the viewer.
    const ahead = todo.filter((from) => from + gridSeconds * 70 > viewer).sort((a, b) => a - b);
    const from = ahead.length > 0 ? ahead[0] : Math.max(...todo);
    run.parts.todo.delete(from);
    return from;
  };
  for (let i = 0; i < workerCount; ++i) {
    let worker;
    try {
      worker = new Worker('snapshot_worker.js', { type: 'module' });
    } catch (error) {
      console.warn(`no snapshot workers: ${error.message}`);
      return;
    }
    run.parts.workers.push(worker);
    const give = () => {
      const from = nextPart();
      if (from === undefined) {
        worker.postMessage({ stop: true });
        worker.terminate();
        return;
      }
      worker.postMessage({ from });
    };
    worker.onmessage = ({ data }) => {
      if (page.run !== run) return;
      if (data.error) {
        console.warn(`a snapshot worker stopped: ${data.error}`);
        worker.terminate();
        return;
      }
      if (data.bytes) {
        run.parts.queue.push(data);
        handParts(run);
      }
      if (data.ready || data.last) give();
    };
    worker.onerror = (event) => console.warn(`a snapshot worker failed: ${event.message}`);
    worker.postMessage({ build: run.build, environment: run.environment, compiled: run.compiled });
  }
  giveWorkersGrid(run);
}

// The grid, once the page's program has taken it, to each worker.
function giveWorkersGrid(run) {
  const grid = run.gridChecked;
  if (!grid || !run.parts || run.parts.gridGiven) return;
  run.parts.gridGiven = true;
  for (const worker of run.parts.workers) worker.postMessage({ grid: grid.slice(0) });
}

// Without a grid the workers have nowhere to start from (and none start
// after this).
function stopWorkers(run) {
  run.workersStopped = true;
  for (const worker of run.parts?.workers ?? []) worker.terminate();
  if (run.parts) run.parts.workers = [];
}

// The workers' snapshots go to the program one a task, between the show's
// frames; made in this page from the grid it checked, they are not checked
// again. A part counts as made with its last.
function handParts(run) {
  if (run.parts.handing) return;
  run.parts.handing = true;
  const handOne = () => {
    if (page.run === run && page.shownState?.seekTarget != null) {
      // A seek being computed has its snapshot already: this waits for its end.
      setTimeout(handOne, 10);
      return;
    }
    const part = run.parts.queue.shift();
    const module = page.module;
    if (!part || page.run !== run || !module) {
      run.parts.handing = false;
      return;
    }
    const handStart = performance.now();
    let added = 0;
    if (part.bytes.length > 0) {
      const at = module._malloc(part.bytes.length);
      module.HEAPU8.set(part.bytes, at);
      added = module._orvane_player_add_snapshot_grid(at, part.bytes.length, 1);
      module._free(at);
    }
    const now = performance.now();
    run.parts.handMs.push(now - handStart);
    run.parts.added[part.from] = (run.parts.added[part.from] ?? 0) + Math.max(added, 0);
    if (part.last) run.parts.made.push({ from: part.from, added: run.parts.added[part.from], ms: now - run.grid.started });
    setTimeout(handOne, 0);
  };
  handOne();
}

class LoadFailure extends Error {
  constructor(title, advice) {
    super(title);
    this.advice = advice;
  }
}

function fail(title, advice) {
  window.orvaneShowFailure(title, advice);
  stopRun();
}

function stopRun() {
  if (page.run) page.run.host.release();
  for (const worker of page.run?.parts?.workers ?? []) worker.terminate();
  page.run = null;
  page.module = null;
  $('again').hidden = false;
  $('device').disabled = false;
  $('build').disabled = false;
}

async function importProgram(build) {
  const name = `${build}-web.js`;
  try {
    return (await import(`./${name}`)).default;
  } catch (error) {
    if (!(await window.orvaneDiagnose(name, 'text/javascript'))) {
      window.orvaneShowFailure(`${name} did not load`, `${error.message}. Rebuild the page with ` +
        'scripts/build-web.sh, copy build/web/site to the server again and reload.');
    }
    return null;
  }
}

async function start() {
  if (page.run) return;
  const build = $('build').value;
  const environment = devices[$('device').value];
  for (const id of ['start', 'again', 'failure']) $(id).hidden = true;
  $('loading').hidden = false;
  showProgress(`${build}-web.js`, 0, 0);
  $('device').disabled = true;
  $('build').disabled = true;
  $('text').textContent = '';
  page.text = '';
  page.exitCode = undefined;
  page.shownState = null;
  setMuted(false);
  document.body.classList.remove('ended');
  $('picture').scrollIntoView({ block: 'nearest' });
  $('picture').focus();
  const host = new WebHost(page, { virtualClock });
  host.setVolume(Number($('volume').value) ** 2);
  page.run = { host, build, environment };
  const createOrvane = await importProgram(build);
  if (!createOrvane) {
    stopRun();  // importProgram said why
    return;
  }
  const args = virtualClock ? ['--virtual-clock'] : [];
  const moment = momentOf(location.hash);
  if (moment !== null) {
    args.push('--start-at', String(moment));
    if (moment > 0) fetchGrid(page.run, moment);
  }
  const module = {
    host,
    arguments: args,
    preRun: [(m) => {
      for (const [name, value] of Object.entries(environment)) m.ENV[name] = value;
    }],
    instantiateWasm(imports, receive) {
      fetchProgram(`${build}-web.wasm`)
        .then((response) => WebAssembly.instantiateStreaming(response, imports))
        .then(({ instance, module: compiled }) => {
          // The workers instantiate the same compiled program.
          if (page.run?.host === host) page.run.compiled = compiled;
          $('loadText').textContent = 'Starting the show';
          receive(instance, compiled);
        })
        .catch((error) => {
          if (error instanceof LoadFailure) fail(error.message, error.advice);
          else fail(`${build}-web.wasm cannot run here`, `${error.message}. The page needs a browser with ` +
            'WebAssembly SIMD: a current Firefox, Chrome, Edge or Safari.');
        });
      return {};
    },
    onAbort: (what) => fail('The show stopped', `${what}. Reload the page to start again.`),
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
  };
  page.module = module;
  try {
    await createOrvane(module);
  } catch (error) {
    if (page.run?.host === host) fail('The show could not start', `${error.message ?? error}. Reload the page.`);
    return;
  }
  if (page.run?.host === host) showBar();
}

// --- the player's bar ---
let idleTimer = 0;
function showBar() {
  const on = page.run !== null && page.hasPlayer() && !$('screen').hidden;
  $('bar').hidden = !on;
  if (on) $('playerKeys').hidden = false;
  if (on && !page.marksDrawn) drawMarks(page.shownState?.endSeconds ?? unitSeconds(showEndUnits));
  wakeBar();
}

// The bar stays while the show is paused, the pointer is on it or the
// keyboard's focus is in it; otherwise it leaves a while after the pointer
// last moved.
function wakeBar() {
  const picture = $('picture');
  picture.classList.remove('idle');
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    const playing = page.shownState ? !page.shownState.paused : true;
    // Focus from the keyboard holds it; a button clicked keeps the focus but not the bar.
    const held = $('bar').matches(':hover') || $('bar').querySelector(':focus-visible') !== null;
    if (playing && !held) picture.classList.add('idle');
  }, barIdleMs);
}
$('picture').addEventListener('pointermove', wakeBar);
$('picture').addEventListener('pointerdown', wakeBar);
$('bar').addEventListener('focusin', wakeBar);

function drawMarks(endSeconds) {
  const marks = $('marks');
  marks.textContent = '';
  $('seek').max = String(endSeconds);
  sceneStartUnits.forEach((units, i) => {
    if (i === 0) return;
    const mark = document.createElement('span');
    mark.style.left = `${(100 * unitSeconds(units)) / endSeconds}%`;
    mark.title = `Scene ${i + 1}`;
    marks.append(mark);
  });
  page.marksDrawn = true;
}

let dragging = false;
function drawShown() {
  const shown = page.shownState;
  if (!shown) return;
  if (Math.abs(Number($('seek').max) - shown.endSeconds) > 1e-9) drawMarks(shown.endSeconds);
  const at = shown.seekTarget ?? shown.seconds;
  $('time').textContent = `${formatTime(at)} / ${formatTime(shown.endSeconds)}`;
  if (!dragging) $('seek').value = String(at);
  const play = $('play');
  play.innerHTML = shown.paused ? icons.play : icons.pause;
  play.setAttribute('aria-label', shown.paused ? 'Play' : 'Pause');
  play.title = shown.paused ? 'Play (Space or P)' : 'Pause (Space or P)';
  $('picture').classList.toggle('paused', shown.paused);
  if (shown.paused) wakeBar();
}

function setMuted(muted) {
  page.muted = muted;
  const button = $('mute');
  button.setAttribute('aria-pressed', String(muted));
  button.setAttribute('aria-label', muted ? 'Unmute' : 'Mute');
  button.innerHTML = muted ? icons.muted : icons.sound;
}

let lastDragSeek = 0;
$('seek').addEventListener('input', () => {
  dragging = true;
  const now = performance.now();
  if (now - lastDragSeek >= seekDragMs) {
    lastDragSeek = now;
    page.seek(Number($('seek').value));
  }
});
$('seek').addEventListener('change', () => {
  dragging = false;
  page.seek(Number($('seek').value));
});
$('barFullscreen').innerHTML = icons.fullscreen;
$('play').innerHTML = icons.pause;
$('mute').innerHTML = icons.sound;
$('play').addEventListener('click', () => page.playerKey(PlayerKey.pause));
$('mute').addEventListener('click', () => page.playerKey(PlayerKey.mute));
$('barFullscreen').addEventListener('click', page.fullscreen);

const savedVolume = Number(recall(remembered.volume));
if (recall(remembered.volume) !== null && savedVolume >= 0 && savedVolume <= 1) $('volume').value = String(savedVolume);
$('volume').addEventListener('input', () => {
  const volume = Number($('volume').value);
  remember(remembered.volume, String(volume));
  // The slider by ear: loudness follows the square of the gain more nearly.
  page.run?.host.setVolume(volume ** 2);
});

// "Copy a link to this moment": the address with #t= of the frame shown.
export function linkTo(address, seconds) {
  const url = new URL(address);
  url.hash = `t=${(Math.floor(seconds * 10) / 10).toFixed(1)}`;
  return url.href;
}
$('copyLink').addEventListener('click', async () => {
  const link = linkTo(location.href, page.shownState?.seconds ?? 0);
  page.copiedLink = link;
  const button = $('copyLink');
  try {
    await navigator.clipboard.writeText(link);
    button.textContent = 'Copied';
  } catch {
    // No clipboard for this page: the link goes into the address instead,
    // where it can be copied by hand.
    history.replaceState(null, '', link);
    button.textContent = 'In the address';
  }
  setTimeout(() => { button.textContent = 'Copy link'; }, 2000);
});
// A new #t= in the address while the show plays: go there.
window.addEventListener('hashchange', () => {
  const moment = momentOf(location.hash);
  if (moment !== null && page.run) page.seek(moment);
});

// Alt+Enter at any time; while the show runs its host takes it first.
window.addEventListener('keydown', (event) => {
  if (event.defaultPrevented || event.repeat) return;
  if ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey) {
    event.preventDefault();
    page.fullscreen();
  }
});

$('start').addEventListener('click', start);
$('again').addEventListener('click', start);
$('fullscreen').addEventListener('click', page.fullscreen);
$('picture').addEventListener('dblclick', (event) => {
  if (!$('bar').contains(event.target)) page.fullscreen();
});
