#!/usr/bin/env bash
# Configures a build folder for one purpose through its preset in
# CMakePresets.json, which sets every option that purpose relies on, whatever
# an earlier configuration cached there (CMake keeps cached options until told
# otherwise: a folder run.sh configured would otherwise build no tests).
# Usage: scripts/configure.sh run|release|ci|sanitize|tsan|fuzz [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  run | release | ci | sanitize | tsan | fuzz) ;;
  *)
    echo "usage: $0 run|release|ci|sanitize|tsan|fuzz [BUILD_DIR]" >&2
    exit 2
    ;;
esac
cmake --preset "$1" ${2:+-B "$2"} > /dev/null
