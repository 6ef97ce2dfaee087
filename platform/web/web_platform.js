// The imports of web_platform.cpp (an emscripten --js-library). Each one hands
// over to the page's WebHost (web_host.js), which the page puts in
// Module['host'] before the program starts; all state lives there.
mergeInto(LibraryManager.library, {
  orvane_web_now_ms: function () {
    return performance.now();
  },
  orvane_web_take_keyboard: function () {
    Module['host'].takeKeyboard();
  },
  orvane_web_last_scan_code: function () {
    return Module['host'].lastScanCode;
  },
  orvane_web_print: function (utf8, length, error) {
    Module['host'].print(UTF8ArrayToString(HEAPU8.subarray(utf8, utf8 + length), 0, length), !!error);
  },
  orvane_web_set_graphics: function (on) {
    return Module['host'].setGraphics(!!on) ? 1 : 0;
  },
  orvane_web_present: function (screen, frame) {
    return Module['host'].present(HEAPU8.subarray(screen, screen + 128000), frame) ? 1 : 0;
  },
  // The imports that suspend the WebAssembly (Asyncify): the show's loop
  // and the start-up's prints wait here for the browser's next frame...
  orvane_web_wait_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['host'].waitFrame(wakeUp);
    });
  },
  // ...and a seek computing its frames unseen gives the page its turn here,
  // without waiting for a display refresh (a host without yieldSoon waits
  // for one).
  orvane_web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      const host = Module['host'];
      if (typeof host.yieldSoon === 'function') host.yieldSoon(wakeUp);
      else host.waitFrame(wakeUp);
    });
  },
  orvane_web_start_audio: function (sampleRate, channels) {
    return Module['host'].startAudio(sampleRate, channels) ? 1 : 0;
  },
  orvane_web_audio_frames_wanted: function () {
    return Module['host'].audioFramesWanted();
  },
  orvane_web_audio_push: function (interleaved, frames) {
    const count = frames * Module['host'].audioChannels;
    Module['host'].pushAudio(HEAP16.subarray(interleaved >> 1, (interleaved >> 1) + count), frames);
  },
  orvane_web_stop_audio: function () {
    Module['host'].stopAudio();
  },
  // Paused, the song waits with the picture: the host's own pauseAudio if it
  // has one, else its audio context suspended.
  orvane_web_pause_audio: function (paused) {
    const host = Module['host'];
    if (typeof host.pauseAudio === 'function') {
      host.pauseAudio(!!paused);
    } else if (host.audio && host.audio.context) {
      if (paused) host.audio.context.suspend();
      else host.audio.context.resume();
    }
  },
  // The player's state for the page's time display and seek bar; a host
  // without it has no controls to update.
  orvane_web_shown_frame: function (seconds, scene, paused, seekTarget, endSeconds) {
    const host = Module['host'];
    if (typeof host.shownFrame === 'function') host.shownFrame(seconds, scene, paused, seekTarget, endSeconds);
  },
  orvane_web_exit: function (code) {
    Module['host'].exit(code);
  },
});
