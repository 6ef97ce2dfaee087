#!/usr/bin/env bash
# Builds Orvane (installing what is missing) and plays the show.
# Usage: ./run.sh [orvane options]     e.g. ./run.sh --scale 4
#        ORVANE=orvane-gus ./run.sh    the GUS build
#        ./run.sh --web [PORT]         builds the browser page and serves it
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --web ]; then
  scripts/build-web.sh run
  port=${2:-8070}
  echo "Orvane in the browser: http://localhost:$port/  (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
fi
scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF > /dev/null
cmake --build build/release -j "$(nproc)" --target orvane orvane-gus
exec "build/release/${ORVANE:-orvane}" "$@"
