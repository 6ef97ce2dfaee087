#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the unit
# and whole-show tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the whole show once more under them on the
# virtual platform, and the fuzz targets for a bounded time.
# Every stage fails when it ran nothing: a test command that can pass by
# testing nothing is worse than none.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
fuzz_seconds=${ORVANE_FUZZ_SECONDS:-20}
# The window tests read back what SDL draws; without a display (CI) SDL's
# offscreen driver draws the same way, so they run rather than skip.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi

# Each folder gets every option its stage relies on, whatever run.sh or an
# earlier configuration cached there.
scripts/configure.sh test build/release
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure --no-tests=error -j "$jobs")

scripts/configure.sh sanitize build/sanitize
cmake --build build/sanitize -j "$jobs" --target orvane orvane-gus orvane-tests
# Without the window read-back tests: the GL and EGL libraries SDL loads keep
# memory to the end of the process, which LeakSanitizer takes for our leaks
# (they ran in the release pass above).
(cd build/sanitize && ctest --output-on-failure --no-tests=error -j "$jobs" -E '^ReadBack/')
# The whole show of both builds under the sanitizers must stay silent and give
# exactly the frames of the stored capture (made by the Release build, so this
# also shows that no result depends on the optimisation level).
for build in orvane orvane-gus; do
  out=$(mktemp -d)
  echo "Sanitizer show: $build --capture --no-frames"
  "build/sanitize/$build" --capture "$out" --no-frames > "$out/console.txt"
  if [ ! -s "$out/frames.tsv" ] || ! diff -q "tests/golden/frames-$build.tsv" "$out/frames.tsv" > /dev/null; then
    echo "$build: frames differ from tests/golden/frames-$build.tsv:"
    diff "tests/golden/frames-$build.tsv" "$out/frames.tsv" | head -n 5
    exit 1
  fi
  rm -rf "$out"
done

# The fuzz targets, side by side, each from its committed seeds; what they
# find new goes to a scratch folder, so the committed corpus stays small.
scripts/configure.sh fuzz build/fuzz
targets=(options ultrasnd blaster)
cmake --build build/fuzz -j "$jobs" --target "${targets[@]/#/orvane-fuzz-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
  echo "Fuzz findings kept in $work"
  exit 1
fi
echo "All tests passed."
