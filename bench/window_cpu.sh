#!/usr/bin/env bash
# The window's processor time under Xvfb: the show played fullscreen on a
# 1600x1200 screen from second 40, once per filter; after the first 12 s (the
# seek snapshots' builders run then) the program's own time and the X
# server's over 25 s, as cores busy on average. A window that cannot keep up
# draws fewer frames, so compare runs by the time a frame, not by cores alone
# (perf's uprobes on CrtFilter::render count the frames it draws).
# Usage: bench/window_cpu.sh [FILTER ...]   (default: sharp crt)
# Uses build/release; ORVANE_BUILD=dir picks another build, ORVANE_CPUS a
# taskset list, ORVANE_SECONDS the length measured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_BUILD:-build/release}
seconds=${ORVANE_SECONDS:-25}
filters=("$@")
[ ${#filters[@]} -eq 0 ] && filters=(sharp crt)
prefix=()
[ -n "${ORVANE_CPUS:-}" ] && prefix=(taskset -c "$ORVANE_CPUS")

# user + system time of a process so far, in clock ticks
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

display=:$((90 + RANDOM % 400))
"${prefix[@]}" Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true' EXIT
sleep 1
hz=$(getconf CLK_TCK)
echo "$(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
settle=12
for filter in "${filters[@]}"; do
  DISPLAY=$display SDL_AUDIODRIVER=dummy "${prefix[@]}" "$build/orvane" --fullscreen --filter "$filter" \
    --start-at 40 > /dev/null 2>&1 &
  program=$!
  sleep "$settle"
  xStart=$(ticks "$xvfb")
  pStart=$(ticks "$program")
  start=$(date +%s.%N)
  sleep "$seconds"
  xEnd=$(ticks "$xvfb")
  pEnd=$(ticks "$program")
  end=$(date +%s.%N)
  kill -INT "$program"
  wait "$program" || true
  awk -v f="$filter" -v p="$((pEnd - pStart))" -v x="$((xEnd - xStart))" -v hz="$hz" -v a="$start" -v b="$end" \
    'BEGIN { w = b - a; printf "%-6s %5.1f s  program %5.2f cores  X server %5.2f cores  together %5.2f\n",
             f, w, p / hz / w, x / hz / w, (p + x) / hz / w }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
