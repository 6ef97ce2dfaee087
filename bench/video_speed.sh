#!/usr/bin/env bash
# Whole-show export speeds as multiples of real time: --video at 1080 lines
# (.mkv and .mp4, optionally .webm, and .avi, the 320x200 archive) and
# --capture with PNGs, each on every core and again on two (taskset -c 0,1),
# as CI machines may have.
# Usage: bench/video_speed.sh [mkv] [mp4] [webm] [avi] [capture]   (default: mkv mp4 capture)
# Uses build/release (built if missing); ORVANE_BUILD=dir picks another build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_BUILD:-build/release}
if [ ! -x "$build/orvane" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" -j "$(nproc)" --target orvane > /dev/null
fi
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(mkv mp4 capture)
out=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-XXXXXX")
trap 'rm -rf "$out"' EXIT

# Seconds of show a run covered: the video's duration, or the capture's frames at 70 fps.
covered() {
  case $1 in
    capture) awk 'END { print (NR - 1) / 70 }' "$out/capture/frames.tsv" ;;
    *) ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/show.$1" ;;
  esac
}

run() {  # case, cpu list or "all"
  local what=$1 cpus=$2 prefix=() args
  [ "$cpus" != all ] && prefix=(taskset -c "$cpus")
  case $what in
    capture) args=(--capture "$out/capture") ;;
    *) args=(--video "$out/show.$what") ;;
  esac
  local start end
  start=$(date +%s.%N)
  "${prefix[@]}" "$build/orvane" "${args[@]}" > /dev/null
  end=$(date +%s.%N)
  local seconds wall
  seconds=$(covered "$what")
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  local size
  size=$(du -sh "$out/show.$what" "$out/capture" 2>/dev/null | head -n 1 | cut -f1 || true)
  printf '%-8s %-8s %7.1f s  %6.1fx real time  %s\n' "$what" "$cpus" "$wall" \
    "$(awk -v s="$seconds" -v w="$wall" 'BEGIN { print s / w }')" "$size"
  rm -rf "$out/show.$what" "$out/capture"
}

echo "$(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-8s %9s  %17s  %s\n' case cpus wall speed size
for what in "${cases[@]}"; do
  run "$what" all
  run "$what" 0,1
done
