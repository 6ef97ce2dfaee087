#!/usr/bin/env bash
# One capture at a time in a directory. A second capture into a directory in
# use is refused at once with one line and exit 2, and touches nothing there;
# the first one goes on undisturbed. A lock whose holder was killed blocks
# nothing.
# Usage: capture_lock_test.sh PATH_TO_ORVANE
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
holder=
first=
cleanup() {
  [ -z "$holder" ] || kill -KILL "$holder" 2> /dev/null || true
  [ -z "$first" ] || kill -KILL "$first" 2> /dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# What a directory holds, down to the contents and times of its files.
state() {
  (cd "$1" && ls -lA --full-time && stat -c %y . && cat -- *)
}

expect_refused() {  # DIR LOG
  local status=0
  "$orvane" --capture "$1" --no-frames --to 0.5 > /dev/null 2> "$2" || status=$?
  [ "$status" -eq 2 ] || fail "a capture into a directory in use: exit $status: $(cat "$2")"
  [ "$(wc -l < "$2")" -eq 1 ] || fail "a capture into a directory in use says more than one line: $(cat "$2")"
  grep -q "another capture" "$2" || fail "a capture into a directory in use does not say why: $(cat "$2")"
}

# Held by another process: an earlier capture's files stay as they are.
d="$dir/held"
mkdir "$d"
printf 'frame\tseconds\ttick\tshowTime\tcrc32\n' > "$d/frames.tsv"
printf 'earlier' > "$d/frame-000000.png"
printf 'earlier' > "$d/audio.wav"
before=$(state "$d")
# One process holds the lock (exec: no child inherits it), as a capture would.
(
  exec 9< "$d"
  flock -x 9
  : > "$dir/locked"
  exec sleep 300
) &
holder=$!
for _ in $(seq 1 100); do [ -e "$dir/locked" ] && break; sleep 0.05; done
[ -e "$dir/locked" ] || fail "the test could not take the lock"
expect_refused "$d" "$dir/held.err"
[ "$(state "$d")" = "$before" ] || fail "the refused capture changed the directory"

# Its holder killed, the lock is gone with it.
kill -KILL "$holder"
wait "$holder" 2> /dev/null || true
holder=
"$orvane" --capture "$d" --no-frames --to 0.5 > /dev/null 2> "$dir/after.err" ||
  fail "a capture after the lock's holder was killed: $(cat "$dir/after.err")"
[ "$(wc -l < "$d/frames.tsv")" -eq 37 ] || fail "the capture after the kill has not frames 0..35"

# Two captures at once: the second is refused while the first goes on.
d="$dir/busy"
"$orvane" --capture "$d" --no-frames > /dev/null 2> "$dir/first.err" &
first=$!
for _ in $(seq 1 600); do
  partial=$(ls -A "$d" 2> /dev/null | grep '^\.frames\.tsv\..*\.part$' || true)
  [ -n "$partial" ] && [ "$(wc -l < "$d/$partial")" -gt 10 ] && break
  sleep 0.05
done
[ -n "$partial" ] || fail "the first capture did not start"
expect_refused "$d" "$dir/second.err"
kill -0 "$first" 2> /dev/null || fail "the first capture ended with the second: $(cat "$dir/first.err")"
kill -TERM "$first"
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 143 ] || fail "the first capture: exit $status: $(cat "$dir/first.err")"
awk -F'\t' 'NR > 1 && (NF != 5 || $1 != NR - 2) { bad = 1 } END { exit bad || NR < 12 }' "$d/frames.tsv" ||
  fail "the first capture's frames.tsv is not whole"
echo "capture lock: ok"
