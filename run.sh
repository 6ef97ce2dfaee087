#!/usr/bin/env bash
# Builds Orvane (installing what is missing) and plays the show.
# Usage: ./run.sh [orvane options]     e.g. ./run.sh --scale 4
#        ORVANE=orvane-gus ./run.sh    the GUS build
#        ./run.sh --web [PORT]         builds the browser page and serves it
# Only the program writes to stdout (so `./run.sh --help | less` shows the
# usage); the build is silent unless it fails, and then its log goes to stderr.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --web ]; then
  scripts/build-web.sh run >&2
  exec python3 scripts/serve-web.py "${2:-8070}" build/web/site
fi
scripts/install-deps.sh run >&2
log=$(mktemp)
if ! { scripts/configure.sh run build/release &&
  cmake --build build/release -j "$(nproc)" --target orvane orvane-gus orvane-grids; } > "$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run.sh: the build failed (its log is above)" >&2
  exit 1
fi
rm -f "$log"
exec "build/release/${ORVANE:-orvane}" "$@"
