#!/usr/bin/env bash
# Configures a build folder for one purpose, setting every option that purpose
# relies on, whatever an earlier configuration cached there (CMake keeps
# cached options until told otherwise: a folder run.sh configured would
# otherwise build no tests for test.sh).
# Usage: scripts/configure.sh run|test|sanitize|fuzz BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
dir=$2

case "$mode" in
  run) options=(-DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DORVANE_SANITIZE=OFF -DORVANE_FUZZ=OFF) ;;
  test) options=(-DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON -DORVANE_BENCH=ON -DORVANE_SANITIZE=OFF -DORVANE_FUZZ=OFF) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DORVANE_TESTS=ON -DORVANE_BENCH=OFF -DORVANE_SANITIZE=ON -DORVANE_FUZZ=OFF) ;;
  # libFuzzer comes with clang only.
  fuzz) options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
                 -DORVANE_SANITIZE=OFF -DORVANE_FUZZ=ON) ;;
  *)
    echo "usage: $0 run|test|sanitize|fuzz BUILD_DIR" >&2
    exit 2
    ;;
esac
cmake -S . -B "$dir" "${options[@]}" > /dev/null
