// The node programs see the host's sound-card variables, as the native ones
// do: emscripten's C environment starts with only its own defaults.
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  for (const name of ['BLASTER', 'ULTRASND']) {
    if (process.env[name] !== undefined) ENV[name] = process.env[name];
  }
});
