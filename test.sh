#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test:
# the unit and whole-show tests, then the whole show once more under
# AddressSanitizer and UndefinedBehaviorSanitizer on the virtual platform.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
# The window tests read back what SDL draws; without a display (CI) SDL's
# offscreen driver draws the same way, so they run rather than skip.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi

# ./run.sh shares build/release with the tests and benchmarks off: switch them back on.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON -DORVANE_BENCH=ON > /dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF > /dev/null
cmake --build build/sanitize -j "$jobs" --target orvane orvane-gus orvane-tests
# Without the window read-back tests: the GL and EGL libraries SDL loads keep
# memory to the end of the process, which LeakSanitizer takes for our leaks
# (they ran in the release pass above).
(cd build/sanitize && ctest --output-on-failure -j "$jobs" -E '^ReadBack/')
# The whole show of both builds under the sanitizers must stay silent and give
# exactly the frames of the stored capture (made by the Release build, so this
# also shows that no result depends on the optimisation level).
for build in orvane orvane-gus; do
  out=$(mktemp -d)
  echo "Sanitizer show: $build --capture --no-frames"
  "build/sanitize/$build" --capture "$out" --no-frames > "$out/console.txt"
  if ! diff -q "tests/golden/frames-$build.tsv" "$out/frames.tsv" > /dev/null; then
    echo "$build: frames differ from tests/golden/frames-$build.tsv:"
    diff "tests/golden/frames-$build.tsv" "$out/frames.tsv" | head -n 5
    exit 1
  fi
  rm -rf "$out"
done

# The browser build: the WebAssembly programs under node against the stored
# captures and the native build, then the page in headless chromium.
scripts/build-web.sh test
tests/web/node_captures.sh build/release build/web
(cd tests/web && env -u NODE_OPTIONS node --test web_host_test.mjs audio_worklet_test.mjs page_test.mjs)
echo "All tests passed."
