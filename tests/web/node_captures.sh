#!/usr/bin/env bash
# The WebAssembly programs under node against the native ones: the whole show
# of both builds gives exactly the stored captures, every sound device plays
# exactly the native build's audio with the same console lines (at one frame
# per second, which computes few frames but the whole song), and the asset
# dump writes the same files (PNG pages included). Two seconds of pictures
# give the same PNGs, frames.tsv and audio.wav as the native build, whose
# worker threads encode what the WebAssembly one writes on the show's thread;
# --video, which needs FFmpeg, is refused with one line and the bad-input code.
# Usage: tests/web/node_captures.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/web-env.sh
native=$1
web=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Every run below is started first, as many at once as there are cores (the
# whole shows, the longest, first), each in a folder of its own with its exit
# status in a file; the comparisons follow in order, once all have ended.
running=0
start() {
  local status_file=$1
  shift
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  (set +e; "$@"; echo $? > "$status_file") &
  running=$((running + 1))
}
status_of() { cat "$1" 2> /dev/null || echo 1; }

whole_show() {
  local build=$1
  unset BLASTER ULTRASND
  [ "$build" = orvane-gus ] && export ULTRASND=240,1,1,5,5
  node "$web/$build-node.js" --capture "$work/$build" --no-frames > "$work/$build/console.txt" \
    2> "$work/$build/stderr.txt"
}
for build in orvane orvane-gus; do
  mkdir -p "$work/$build"
  start "$work/$build.status" whole_show "$build"
done

devices=("" "ULTRASND=220,1,1,5,5" "BLASTER=A220 I5 D1 H5 T6" "BLASTER=A220 I5 D1 T4"
  "BLASTER=A220 I5 D1 T3" "BLASTER=A220 I5 D1 T2" "BLASTER=A220 I5 D1")
gus_devices=("" "ULTRASND=220,1,1,5,5")
song() {
  local build=$1 device=$2 w=$3 h=$4
  unset BLASTER ULTRASND
  [ -n "$device" ] && export "${device?}"
  node "$web/$build-node.js" --capture "$w" --no-frames --fps 1 > "$w/console.txt" 2> "$w/stderr.txt"
  "$native/$build" --capture "$h" --no-frames --fps 1 > "$h/console.txt" 2> "$h/stderr.txt"
}
# The GUS build plays on a GUS or not at all.
runs=()
for device in "${devices[@]}"; do runs+=("orvane|$device"); done
for device in "${gus_devices[@]}"; do runs+=("orvane-gus|$device"); done
for n in "${!runs[@]}"; do
  mkdir -p "$work/audio-$n-web" "$work/audio-$n-native"
  start /dev/null song "${runs[$n]%%|*}" "${runs[$n]#*|}" "$work/audio-$n-web" "$work/audio-$n-native"
done

dump() {
  local build=$1 w=$2 h=$3
  node "$web/$build-node.js" --dump-assets "$w" > "$work/dump-$build-web.txt"
  "$native/$build" --dump-assets "$h" > "$work/dump-$build-native.txt"
}
frames() {
  local build=$1 w=$2 h=$3
  unset BLASTER ULTRASND
  [ "$build" = orvane-gus ] && export ULTRASND=240,1,1,5,5
  node "$web/$build-node.js" --capture "$w" --fps 10 --from 30 --to 32 > /dev/null 2> "$work/frames-$build-web.txt"
  "$native/$build" --capture "$h" --fps 10 --from 30 --to 32 > /dev/null 2> "$work/frames-$build-native.txt"
}
video() {
  local build=$1
  node "$web/$build-node.js" --video "$work/$build.mkv" > "$work/video-$build.out" 2> "$work/video-$build.err"
}
for build in orvane orvane-gus; do
  mkdir -p "$work/dump-$build-web" "$work/dump-$build-native" "$work/frames-$build-web" "$work/frames-$build-native"
  start /dev/null dump "$build" "$work/dump-$build-web" "$work/dump-$build-native"
  start /dev/null frames "$build" "$work/frames-$build-web" "$work/frames-$build-native"
  start "$work/video-$build.status" video "$build"
done
wait

for build in orvane orvane-gus; do
  if [ "$(status_of "$work/$build.status")" -ne 0 ]; then
    echo "web $build --capture failed:"; tail -n 5 "$work/$build/stderr.txt"; failed=1
  elif ! cmp -s "tests/golden/frames-$build.tsv" "$work/$build/frames.tsv"; then
    echo "web $build: frames differ from tests/golden/frames-$build.tsv:"
    diff "tests/golden/frames-$build.tsv" "$work/$build/frames.tsv" | head -n 5; failed=1
  else
    echo "web $build: the whole show equals tests/golden/frames-$build.tsv"
  fi
done

for n in "${!runs[@]}"; do
  build=${runs[$n]%%|*}; device=${runs[$n]#*|}
  w=$work/audio-$n-web; h=$work/audio-$n-native
  label="$build ${device:-no card}"
  if ! cmp -s "$h/console.txt" "$w/console.txt"; then
    echo "web $label: console differs from the native build's"; failed=1
  elif [ -f "$h/audio.wav" ] && [ -f "$w/audio.wav" ]; then
    if cmp -s "$h/audio.wav" "$w/audio.wav"; then
      echo "web $label: audio and console equal the native build's"
    else
      echo "web $label: audio.wav differs from the native build's"; failed=1
    fi
  elif [ -f "$h/audio.wav" ] || [ -f "$w/audio.wav" ]; then
    echo "web $label: only one of the two builds wrote audio.wav"; failed=1
  else
    echo "web $label: silent in both, console equal"
  fi
done
for build in orvane orvane-gus; do
  w=$work/dump-$build-web; h=$work/dump-$build-native
  if diff -r -q "$h" "$w" > /dev/null && cmp -s "$work/dump-$build-native.txt" "$work/dump-$build-web.txt"; then
    echo "web $build --dump-assets: the same $(find "$w" -type f | wc -l) files as the native build"
  else
    echo "web $build --dump-assets differs from the native build:"
    diff -r -q "$h" "$w" | head -n 5; failed=1
  fi
done
for build in orvane orvane-gus; do
  w=$work/frames-$build-web; h=$work/frames-$build-native
  pngs=$(find "$w" -name 'frame-*.png' | wc -l)
  if [ "$pngs" -gt 0 ] && [ -f "$w/frames.tsv" ] && diff -r -q "$h" "$w" > /dev/null; then
    echo "web $build --capture with frames: the same $pngs PNGs, frames.tsv and audio as the native build"
  else
    echo "web $build --capture with frames differs from the native build ($pngs PNGs):"
    diff -r -q "$h" "$w" | head -n 5; tail -n 3 "$work/frames-$build-web.txt"; failed=1
  fi
  status=$(status_of "$work/video-$build.status")
  if [ "$status" -eq 2 ] && [ "$(wc -l < "$work/video-$build.err")" -eq 1 ] &&
    grep -q "^$build: this build has no video export" "$work/video-$build.err" &&
    [ ! -s "$work/video-$build.out" ] && [ -z "$(find "$work" -maxdepth 1 -name "*$build.mkv*")" ]; then
    echo "web $build --video: refused with exit 2 and one line"
  else
    echo "web $build --video: exit $status, not the one-line refusal:"; head -n 3 "$work/video-$build.err"; failed=1
  fi
done
exit $failed
