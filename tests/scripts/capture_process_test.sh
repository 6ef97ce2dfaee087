#!/usr/bin/env bash
# The capture as a real process: SIGTERM sent from outside in the middle of
# the show, and stdout closed early (`orvane --capture d | head -c 101`).
# Both must leave a whole frames.tsv and a WAV whose header gives its length;
# the signal ends the run with 128 + 15, the closed pipe not at all.
# Usage: capture_process_test.sh PATH_TO_ORVANE
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

expect_whole_capture() {  # DIR FRAMES (empty: any number)
  local d=$1 frames=${2:-}
  [ -f "$d/frames.tsv" ] || fail "$d: no frames.tsv"
  [ "$(head -n 1 "$d/frames.tsv")" = "$(printf 'frame\tseconds\ttick\tshowTime\tcrc32')" ] || fail "$d: no header"
  [ "$(tail -c 1 "$d/frames.tsv" | od -An -c | tr -d ' ')" = '\n' ] || fail "$d: last line cut off"
  awk -F'\t' 'NR > 1 && (NF != 5 || $1 != NR - 2) { bad = 1 } END { exit bad }' "$d/frames.tsv" ||
    fail "$d: a line of frames.tsv is not whole or out of order"
  local lines
  lines=$(($(wc -l < "$d/frames.tsv") - 1))
  [ -z "$frames" ] || [ "$lines" -eq "$frames" ] || fail "$d: $lines frames, expected $frames"
  [ "$lines" -gt 0 ] || fail "$d: no frame at all"
  local size riff data
  size=$(stat -c %s "$d/audio.wav")
  riff=$(od -An -tu4 -j4 -N4 "$d/audio.wav" | tr -d ' ')
  data=$(od -An -tu4 -j40 -N4 "$d/audio.wav" | tr -d ' ')
  [ "$riff" -eq $((size - 8)) ] && [ "$data" -eq $((size - 44)) ] ||
    fail "$d: audio.wav is $size bytes but its header says RIFF $riff, data $data"
  if ls -A "$d" | grep -q '\.part$'; then fail "$d: a temporary file is left"; fi
}

# A closed stdout ends the console, not the capture: 5 s at 70 fps are frames 0..350.
mkdir "$dir/pipe"
set +o pipefail
"$orvane" --capture "$dir/pipe" --no-frames --to 5 2> "$dir/pipe.err" | head -c 101 > /dev/null
status=${PIPESTATUS[0]}
set -o pipefail
[ "$status" -eq 0 ] || fail "closed stdout: exit $status: $(cat "$dir/pipe.err")"
expect_whole_capture "$dir/pipe" 351

# SIGTERM once the frame loop runs (its frames file has lines).
mkdir "$dir/term"
"$orvane" --capture "$dir/term" --no-frames > /dev/null 2> "$dir/term.err" &
pid=$!
for _ in $(seq 1 600); do
  partial=$(ls -A "$dir/term" | grep '^\.frames\.tsv\..*\.part$' || true)
  if [ -n "$partial" ] && [ "$(wc -l < "$dir/term/$partial")" -gt 10 ]; then break; fi
  sleep 0.05
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 143 ] || fail "SIGTERM: exit $status, expected 143: $(cat "$dir/term.err")"
grep -q "stopped by SIGTERM" "$dir/term.err" || fail "SIGTERM: stderr does not say so: $(cat "$dir/term.err")"
expect_whole_capture "$dir/term"
echo "capture process: ok"
