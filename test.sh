#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test:
# the unit and whole-show tests, then the whole show once more under
# AddressSanitizer and UndefinedBehaviorSanitizer on the virtual platform.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF > /dev/null
cmake --build build/sanitize -j "$jobs" --target orvane orvane-gus orvane-tests
(cd build/sanitize && ctest --output-on-failure -j "$jobs")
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
