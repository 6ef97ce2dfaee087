#!/usr/bin/env bash
# Capture and video export started with stdin, stdout or stderr closed
# (`orvane --capture d >&-`): the next file opened must not take the closed
# descriptor's number, or the console's lines land inside it. Every file is
# whole and the run exits 0.
# Usage: closed_streams_test.sh PATH_TO_ORVANE
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

for closed in 0 1 2; do
  d="$dir/capture-$closed"
  status=0
  # 0.5 s at 70 fps are frames 0..35.
  case $closed in
    0) "$orvane" --capture "$d" --no-frames --to 0.5 <&- > /dev/null 2>&1 || status=$? ;;
    1) "$orvane" --capture "$d" --no-frames --to 0.5 >&- 2> /dev/null || status=$? ;;
    2) "$orvane" --capture "$d" --no-frames --to 0.5 2>&- > /dev/null || status=$? ;;
  esac
  [ "$status" -eq 0 ] || fail "capture with fd $closed closed: exit $status"
  [ "$(head -n 1 "$d/frames.tsv")" = "$(printf 'frame\tseconds\ttick\tshowTime\tcrc32')" ] ||
    fail "capture with fd $closed closed: frames.tsv does not begin with its header"
  awk -F'\t' 'NR > 1 && (NF != 5 || $1 != NR - 2) { bad = 1 } END { exit bad || NR != 37 }' "$d/frames.tsv" ||
    fail "capture with fd $closed closed: frames.tsv is not 36 whole lines: $(head -c 300 "$d/frames.tsv")"
  [ "$(head -c 4 "$d/audio.wav")" = RIFF ] || fail "capture with fd $closed closed: audio.wav is no WAV"
done

for closed in 1 2; do
  v="$dir/video-$closed.mp4"
  status=0
  case $closed in
    1) "$orvane" --video "$v" --to 0.5 >&- 2> /dev/null || status=$? ;;
    2) "$orvane" --video "$v" --to 0.5 2>&- > /dev/null || status=$? ;;
  esac
  [ "$status" -eq 0 ] || fail "video with fd $closed closed: exit $status"
  [ "$(head -c 8 "$v" | tail -c 4)" = ftyp ] || fail "video with fd $closed closed: the file does not begin as an MP4"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$v")
  # 0.5 s at the export's 60 fps are frames 0..30.
  [ "$frames" = 31 ] || fail "video with fd $closed closed: $frames frames, expected 31"
done
echo "closed streams: ok"
