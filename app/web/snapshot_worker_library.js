// The imports of a page's snapshot worker (web_program.cpp, --snapshot-worker),
// an emscripten --js-library: the worker's script (web/snapshot_worker.js)
// puts its side in Module['worker']. Also the page's program's word that it
// can take a grid now (Module['snapshotsReady'], set by web/page.js).
mergeInto(LibraryManager.library, {
  orvane_player_snapshots_started: function () {
    const ready = Module['snapshotsReady'];
    if (typeof ready === 'function') ready();
  },
  // Suspends the WebAssembly (Asyncify) until the page asks for a part.
  orvane_worker_next_segment: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['worker'].next(wakeUp);
    });
  },
  orvane_worker_segment_done: function (bytes, size, last) {
    Module['worker'].done(HEAPU8.slice(bytes, bytes + size), last !== 0);
  },
});
