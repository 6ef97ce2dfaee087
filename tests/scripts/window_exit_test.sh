#!/usr/bin/env bash
# A window run ended by Ctrl+C (SIGINT, which the window takes as ESC) exits
# 0, in every build: under the sanitizers too, where LeakSanitizer would
# otherwise fail the run for the system libraries' own leaks. Runs on a
# virtual X server; skipped (77) where there is none.
# Usage: window_exit_test.sh PATH_TO_ORVANE
set -euo pipefail
orvane=$1
if ! command -v xvfb-run > /dev/null || ! command -v xwininfo > /dev/null; then
  echo "SKIP: needs xvfb-run and xwininfo (packages xvfb, x11-utils)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# SIGINT only once the window is there: before it, no handler of SDL's is
# installed and the signal would end the process the default way.
# A real X window, whatever driver the caller asked SDL for (test.sh picks the
# offscreen one where there is no display).
env -u SDL_VIDEODRIVER xvfb-run -a bash -c '
  # Job control: without it a job started with & ignores SIGINT.
  set -m
  "$1" > "$2/out" 2> "$2/err" &
  pid=$!
  for _ in $(seq 1 1200); do
    xwininfo -root -tree 2> /dev/null | grep -qi "\"orvane\"" && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  sleep 0.5
  kill -INT "$pid" 2> /dev/null || true
  status=0
  wait "$pid" || status=$?
  echo "$status" > "$2/status"
' window-test "$orvane" "$dir"
status=$(cat "$dir/status")
if [ "$status" -ne 0 ] || grep -q "Sanitizer" "$dir/err"; then
  echo "FAIL: window run exited $status:"
  grep -v '^ALSA lib' "$dir/err" | head -n 30
  exit 1
fi
echo "window run: exit 0"
