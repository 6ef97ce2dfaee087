#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test, in
# stages that are presets of CMakePresets.json: Release (the unit tests, the
# whole show of both builds against their golden captures, the generators run
# again, the install), then the same without the generators under
# AddressSanitizer and UndefinedBehaviorSanitizer at -O1 (the whole shows
# again, so no result depends on the optimisation level), then the fuzz
# targets for a bounded time, then the browser build (under node and in
# headless chromium).
# Every stage fails when it ran nothing: a test command that can pass by
# testing nothing is worse than none.
# ORVANE_PRESET=ci (what CI runs) builds the first stage with -Werror;
# ORVANE_FUZZ_SECONDS sets each fuzz target's time (20 s).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
fuzz_seconds=${ORVANE_FUZZ_SECONDS:-20}
work=$(mktemp -d)
# Each stage's time, printed as it ends and all together at the end.
stage_start=$SECONDS
stage_times=()
stage_done() {
  stage_times+=("$1: $((SECONDS - stage_start)) s")
  echo "test.sh: $1 took $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

# The browser build's libraries are built once from Debian's source packages,
# mostly one configure script after another: started now, in a process group
# of their own, they fill the gaps the native stages leave on the cores
# instead of running alone at the end. Their output is shown only if they
# fail; a stage that fails before the browser stage stops them.
setsid -w scripts/install-web-deps.sh test > "$work/web-deps.log" 2>&1 &
web_deps=$!
stop_web_deps() { kill -- -"$web_deps" 2> /dev/null || true; }
trap 'stop_web_deps; rm -rf "$work"' EXIT
# The window tests read back what SDL draws; without a display (CI) SDL's
# offscreen driver draws the same way, so they run rather than skip.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi

# Each preset sets every option its stage relies on, whatever run.sh or an
# earlier configuration cached in the folder.
for preset in "${ORVANE_PRESET:-release}" sanitize; do
  scripts/configure.sh "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  stage_done "$preset build"
  ctest --preset "$preset" -j "$jobs"
  stage_done "$preset tests"
done

# The fuzz targets, side by side, each from its committed seeds; what they
# find new goes to a scratch folder, so the committed corpus stays small.
scripts/configure.sh fuzz
targets=(options ultrasnd blaster)
cmake --build build/fuzz -j "$jobs" --target "${targets[@]/#/orvane-fuzz-}"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  "build/fuzz/orvane-fuzz-$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "$work/$target" "tests/fuzz/corpus/$target" > "$work/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  if [ "$status" -ne 0 ] || [ -z "$runs" ] || [ "$runs" -eq 0 ]; then
    echo "Fuzz $target: failed (exit $status, ${runs:-no} inputs); its log:"
    tail -n 40 "$work/$target.log"
    ls "$work" | grep -- "^$target-" | sed "s|^|  found: $work/|" || true
    failed=1
  else
    echo "Fuzz $target: $runs inputs in ${fuzz_seconds} s, no finding"
  fi
done
if [ "$failed" -ne 0 ]; then
  trap - EXIT
  stop_web_deps
  echo "Fuzz findings kept in $work"
  exit 1
fi
stage_done fuzz
# The browser build: the WebAssembly programs under node against the stored
# captures and the native build, then the page in headless chromium.
if ! wait "$web_deps"; then
  cat "$work/web-deps.log"
  echo "test.sh: the browser build's dependencies failed (their log is above)"
  exit 1
fi
stage_done "WebAssembly libraries (the rest of their time)"
scripts/build-web.sh test
stage_done "web build"
tests/web/node_captures.sh "build/${ORVANE_PRESET:-release}" build/web
stage_done "node captures"
# Node 20 guesses the type of a module that does not state it; Debian's node
# 18 does not, so the guess is turned off where there is one to turn off.
node_flags=()
if node --no-experimental-detect-module -e '' 2>/dev/null; then
  node_flags+=(--no-experimental-detect-module)
fi
# Each file in a process of its own, all at once: node's runner takes one file
# at a time on two cores, and the files share no port (each server listens on
# one the system picks) and no folder (each makes its own). Each file's report
# is shown whole, in order.
node_tests=(page_test.mjs web_seek_test.mjs crt_filter_test.mjs web_host_test.mjs audio_worklet_test.mjs)
pids=()
for file in "${node_tests[@]}"; do
  (cd tests/web && env -u NODE_OPTIONS node "${node_flags[@]}" --test "$file") > "$work/$file.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!node_tests[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$work/${node_tests[$i]}.log"
  [ "$status" -eq 0 ] || { echo "${node_tests[$i]}: failed (exit $status)"; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1
stage_done "node tests"
printf '  %s\n' "${stage_times[@]}"
echo "All tests passed."
