#!/usr/bin/env bash
# How a window run ends when the user does not press ESC. Ctrl+C (SIGINT),
# a kill (SIGTERM) and a closed terminal (SIGHUP) end it as ESC does: the end
# text, exit 0. A stdout closed early (`orvane | head -n 1`) ends only the
# console. Started with stdin, stdout or stderr closed, it ends the same,
# rather than writing its console into the X server's connection and hanging
# there. In every build: under the sanitizers too, where LeakSanitizer would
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

# A real X window, whatever driver the caller asked SDL for (test.sh picks the
# offscreen one where there is no display). Each case writes its exit status
# (or "hung") to $dir/CASE.status and its streams to $dir/CASE.out, .err.
env -u SDL_VIDEODRIVER xvfb-run -a bash -c '
  orvane=$1 dir=$2
  # Job control: without it a job started with & ignores SIGINT.
  set -m
  play_once() {  # CASE SIGNAL
    local name=$1 signal=$2 out=$dir/$1.out err=$dir/$1.err
    case $name in
      closed-stdin) "$orvane" <&- > "$out" 2> "$err" & ;;
      closed-stdout) "$orvane" >&- 2> "$err" & ;;
      closed-stderr) "$orvane" > "$out" 2>&- & ;;
      pipe)
        rm -f "$dir/fifo"
        mkfifo "$dir/fifo"
        "$orvane" > "$dir/fifo" 2> "$err" &
        head -n 1 < "$dir/fifo" > "$out" ;;
      *) "$orvane" > "$out" 2> "$err" & ;;
    esac
    local pid=$!
    for _ in $(seq 1 1200); do
      xwininfo -root -tree 2> /dev/null | grep -qi "\"orvane\"" && break
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    sleep 0.5
    kill "-$signal" "$pid" 2> /dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
      kill -KILL "$pid"
      wait "$pid" || true
      echo hung > "$dir/$name.status"
    else
      local status=0
      wait "$pid" || status=$?
      echo "$status" > "$dir/$name.status"
    fi
  }
  # A program that could not reach the virtual X server at all (its own
  # "no display" line, once in a full parallel run) says nothing about how a
  # window run ends: that case is played once more, and said so below.
  play() {  # CASE SIGNAL
    play_once "$@"
    if [ "$(cat "$dir/$1.status")" = 1 ] && grep -q "no display" "$dir/$1.err"; then
      echo "$1" >> "$dir/again"
      play_once "$@"
    fi
  }
  play sigint INT
  play sigterm TERM
  play sighup HUP
  play pipe INT
  play closed-stdin INT
  play closed-stdout INT
  play closed-stderr INT
' window-test "$orvane" "$dir"

if [ -f "$dir/again" ]; then
  sed 's/^/played again (the first found no X server): /' "$dir/again"
fi
failed=0
for name in sigint sigterm sighup pipe closed-stdin closed-stdout closed-stderr; do
  status=$(cat "$dir/$name.status")
  problem=
  if [ "$status" != 0 ]; then
    problem="exited $status"
  elif [ -f "$dir/$name.err" ] && grep -q "Sanitizer" "$dir/$name.err"; then
    problem="a sanitizer report"
  elif [ "$name" = pipe ]; then
    [ -s "$dir/pipe.out" ] || problem="head read no line"
  elif [ "$name" != closed-stdout ] && ! grep -q "Party" "$dir/$name.out"; then
    problem="no end text on stdout"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: window run ($name): $problem"
    if [ -f "$dir/$name.err" ]; then grep -v '^ALSA lib' "$dir/$name.err" | head -n 20 || true; fi
    failed=1
  else
    echo "window run ($name): exit 0"
  fi
done
exit "$failed"
