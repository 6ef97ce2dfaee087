#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test, in two
# stages that are presets of CMakePresets.json: Release (the unit tests, the
# whole show of both builds against their golden captures, the generators run
# again, the install), then the same without the generators under
# AddressSanitizer and UndefinedBehaviorSanitizer at -O1 (the whole shows
# again, so no result depends on the optimisation level). The window
# read-back tests stay out of the sanitizer stage: the GL and EGL libraries
# SDL loads keep memory to the end of the process, which LeakSanitizer takes
# for leaks of ours (CMakePresets.json excludes them).
# ORVANE_PRESET=ci (what CI runs) builds the first stage with -Werror.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
# The window tests read back what SDL draws; without a display (CI) SDL's
# offscreen driver draws the same way, so they run rather than skip.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi

for preset in "${ORVANE_PRESET:-release}" sanitize; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "All tests passed."
