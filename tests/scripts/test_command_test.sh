#!/usr/bin/env bash
# The README's two commands in either order: a folder that run.sh configured
# (no tests, no benchmarks cached) must come out of test.sh's configuration
# with the tests and benchmarks to build, and running ctest there before they
# exist must fail instead of passing on no tests. Configures only, so it
# stays cheap; test.sh itself then builds and runs what this shows is there.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}
targets() { cmake --build "$dir" --target help | sed -n 's/^\.\.\. //p'; }

"$source/scripts/configure.sh" run "$dir"
targets | grep -qx orvane || fail "run.sh's configuration has no orvane"
targets | grep -qx orvane-core-tests && fail "run.sh's configuration is expected to leave the tests out"
(cd "$dir" && ctest --no-tests=error > /dev/null 2>&1) && fail "ctest --no-tests=error passed on a folder without tests"

"$source/scripts/configure.sh" release "$dir"
for target in orvane orvane-gus orvane-core-tests orvane-sdl-tests orvane-app-tests orvane-bench; do
  targets | grep -qx "$target" || fail "test.sh's configuration after run.sh's does not build $target"
done
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$dir/CMakeCache.txt" || fail "not a Release build"
grep -q '^ORVANE_SANITIZE:BOOL=OFF$' "$dir/CMakeCache.txt" || fail "the release tests would run sanitized"

# And the other way round: the sanitizer folder keeps its sanitizers whatever was cached.
"$source/scripts/configure.sh" sanitize "$dir"
grep -q '^ORVANE_SANITIZE:BOOL=ON$' "$dir/CMakeCache.txt" || fail "sanitize configuration without sanitizers"
targets | grep -qx orvane-core-tests || fail "sanitize configuration without tests"
echo "test command configurations: ok"
