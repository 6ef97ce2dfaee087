// A snapshot worker of the page: its own instance of the show's program
// (--snapshot-worker), at full speed beside the show, making the snapshots
// between two points of the build's grid wherever the page asks and posting
// each snapshot back as soon as it is made; the page hands them to its program.
//
// Messages in: {build, environment, compiled} once (it starts its program
// at once, while the page still downloads the grid; `compiled`, the page's
// WebAssembly.Module of it, if it has one, else the worker fetches and
// compiles it itself), {grid} once (the grid's bytes),
// then {from} per part (the frame of a grid point) or {stop: true}. Out:
// {ready: true} once it can take parts, {from, bytes, last} per snapshot of
// the part (bytes: a grid file of one) and once more at its end (last, no
// snapshot), {error}.
let started = null;  // the program's start-up, a promise of the program
let wakeProgram = null;  // set while the program waits for a part
let current = null;  // the part being made
const waiting = [];

function give(from) {
  const wakeUp = wakeProgram;
  wakeProgram = null;
  current = from;
  // Woken from a task of its own, once the program's wait has unwound.
  setTimeout(() => wakeUp(from), 0);
}

function ask(from) {
  if (wakeProgram) give(from);
  else waiting.push(from);
}

async function startProgram({ build, environment, compiled }) {
  const { default: createOrvane } = await import(`./${build}-web.js`);
  const worker = {
    next(wakeUp) {
      wakeProgram = wakeUp;
      if (waiting.length > 0) give(waiting.shift());
    },
    done(bytes, last) {
      self.postMessage({ from: current, bytes, last }, [bytes.buffer]);
    },
  };
  const settings = {
    worker,
    arguments: ['--snapshot-worker'],
    preRun: [(m) => {
      for (const [name, value] of Object.entries(environment)) m.ENV[name] = value;
    }],
    print: () => {},
    printErr: (line) => console.error(line),
  };
  if (compiled instanceof WebAssembly.Module) {
    settings.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled),
        (error) => self.postMessage({ error: error.message ?? String(error) }));
      return {};
    };
  }
  return createOrvane(settings);
}

self.onmessage = async ({ data }) => {
  if (data.stop) {
    ask(-1);
    return;
  }
  if (data.from !== undefined) {
    ask(data.from);
    return;
  }
  try {
    if (data.build) {
      started = startProgram(data);
      // A failure is told when the grid comes, which waits for the start.
      started.catch(() => {});
    }
    if (!data.grid) return;
    const program = await started;
    const bytes = new Uint8Array(data.grid);
    const at = program._malloc(bytes.length);
    program.HEAPU8.set(bytes, at);
    const added = program._orvane_player_add_snapshot_grid(at, bytes.length, 0);
    program._free(at);
    if (added < 0) throw new Error('the grid was refused');
    self.postMessage({ ready: true });
  } catch (error) {
    self.postMessage({ error: error.message ?? String(error) });
  }
};
