// A snapshot worker of the page: its own instance of the show's program
// (--snapshot-worker), at full speed beside the show, making the snapshots
// between two points of the build's grid wherever the page asks and posting
// each snapshot back as soon as it is made; the page hands them to its program.
//
// Messages in: {build, environment, grid} once (the grid's bytes), then
// {from} per part (the frame of a grid point) or {stop: true}. Out:
// {ready: true} once it can take parts, {from, bytes, last} per snapshot of
// the part (bytes: a grid file of one) and once more at its end (last, no
// snapshot), {error}.
let program = null;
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
    const { default: createOrvane } = await import(`./${data.build}-web.js`);
    const worker = {
      next(wakeUp) {
        wakeProgram = wakeUp;
        if (waiting.length > 0) give(waiting.shift());
      },
      done(bytes, last) {
        self.postMessage({ from: current, bytes, last }, [bytes.buffer]);
      },
    };
    program = await createOrvane({
      worker,
      arguments: ['--snapshot-worker'],
      preRun: [(m) => {
        for (const [name, value] of Object.entries(data.environment)) m.ENV[name] = value;
      }],
      print: () => {},
      printErr: (line) => console.error(line),
    });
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
