#!/usr/bin/env bash
# Whole-show export speeds as multiples of real time: --video at 1080 lines
# (.mkv and .mp4, optionally .webm, the .mp4 through the crt look, and .avi,
# the 320x200 archive) and --capture with PNGs, each on every core and again
# on two (taskset -c 0,1), as CI machines may have.
# Usage: bench/video_speed.sh [mkv] [mp4] [webm] [crt] [avi] [capture]   (default: mkv mp4 capture)
# Uses build/release (built if missing); ORVANE_BUILD=dir picks another build.
# ORVANE_SPAN="FROM TO" writes only those seconds of the show (--from, --to);
# ORVANE_CPUS="LIST ..." replaces "all 0,1" (e.g. ORVANE_CPUS="0-11").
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

span=()
if [ -n "${ORVANE_SPAN:-}" ]; then
  read -r from to <<< "$ORVANE_SPAN"
  span=(--from "$from" --to "$to")
fi
read -r -a cpuSets <<< "${ORVANE_CPUS:-all 0,1}"

# The file a case writes.
file() {
  case $1 in
    crt) echo "$out/show.crt.mp4" ;;
    *) echo "$out/show.$1" ;;
  esac
}

# Seconds of show a run covered: the video's duration, or the capture's frames at 70 fps.
covered() {
  case $1 in
    capture) awk 'END { print (NR - 1) / 70 }' "$out/capture/frames.tsv" ;;
    *) ffprobe -v error -show_entries format=duration -of csv=p=0 "$(file "$1")" ;;
  esac
}

run() {  # case, cpu list or "all"
  local what=$1 cpus=$2 prefix=() args
  [ "$cpus" != all ] && prefix=(taskset -c "$cpus")
  case $what in
    capture) args=(--capture "$out/capture") ;;
    crt) args=(--video "$(file crt)" --filter crt) ;;
    *) args=(--video "$(file "$what")") ;;
  esac
  local start end
  start=$(date +%s.%N)
  "${prefix[@]}" "$build/orvane" "${args[@]}" "${span[@]}" > /dev/null
  end=$(date +%s.%N)
  local seconds wall
  seconds=$(covered "$what")
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  local size
  size=$(du -sh "$(file "$what")" "$out/capture" 2>/dev/null | head -n 1 | cut -f1 || true)
  printf '%-8s %-8s %7.1f s  %6.1fx real time  %s\n' "$what" "$cpus" "$wall" \
    "$(awk -v s="$seconds" -v w="$wall" 'BEGIN { print s / w }')" "$size"
  rm -rf "$(file "$what")" "$out/capture"
}

echo "$(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-8s %9s  %17s  %s\n' case cpus wall speed size
for what in "${cases[@]}"; do
  for cpus in "${cpuSets[@]}"; do run "$what" "$cpus"; done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
