#!/usr/bin/env bash
# Runs the generators in tools/ and writes their output over data/: the five
# palette images, the six objects, the song and its two containers. The
# generator tests fail until data/ is what the generators make, so run this
# after changing a generator, then scripts/update-goldens.sh if the picture
# changed with it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release > /dev/null
cmake --build --preset release --target orvane-make-images orvane-make-objects orvane-make-song \
  orvane-make-containers
tools=build/release
"$tools/orvane-make-images" data/images.bin
"$tools/orvane-make-objects" data
"$tools/orvane-make-song" data/song.xm > /dev/null
"$tools/orvane-make-containers" data/song.xm data/song.uslm data/song.mxm > /dev/null
[ -z "$(git status --short -- data)" ] && echo "data: unchanged" || git status --short -- data
