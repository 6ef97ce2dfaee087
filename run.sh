#!/usr/bin/env bash
# Builds Orvane (installing what is missing) and plays the show.
# Usage: ./run.sh [orvane options]     e.g. ./run.sh --scale 4
#        ORVANE=orvane-gus ./run.sh    the GUS build
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
scripts/configure.sh run build/release
cmake --build build/release -j "$(nproc)" --target orvane orvane-gus
exec "build/release/${ORVANE:-orvane}" "$@"
