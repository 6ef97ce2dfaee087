#!/usr/bin/env bash
# Builds the browser show and the node command-line programs into build/web
# (installing what is missing first). The page, ready for any static web
# server, lands in build/web/site.
# Usage: scripts/build-web.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-web-deps.sh "${1:-run}"
. scripts/web-env.sh
cmake --preset web > /dev/null
cmake --build --preset web -j "$(nproc)"
# The page's "source code" link: this checkout's committed tree.
if git rev-parse --git-dir > /dev/null 2>&1; then
  git archive --format=tar.gz --prefix=orvane/ -o build/web/site/orvane-source.tar.gz HEAD
fi
