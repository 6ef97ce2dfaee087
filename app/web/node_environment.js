// The node programs see the host's sound-card variables and the loop form, as
// the native ones do: emscripten's C environment starts with only its own
// defaults.
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  for (const name of ['BLASTER', 'ULTRASND', 'ORVANE_LOOPS']) {
    if (process.env[name] !== undefined) ENV[name] = process.env[name];
  }
});
