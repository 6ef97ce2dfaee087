// The imports of a page's snapshot worker (web_program.cpp, --snapshot-worker),
// an emscripten --js-library: the worker's script (web/snapshot_worker.js)
// puts its side in Module['worker'].
mergeInto(LibraryManager.library, {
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
