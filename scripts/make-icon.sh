#!/usr/bin/env bash
# Makes docs/orvane-SIZE.png, the desktop icon at every size of the hicolor
# theme, from the show itself: the starfish of scene 7 as frame 6,580 (94 s
# at 70 fps) shows it, the 200x200 square at (40, 0) of the frame scaled by
# tools/make_icon.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release > /dev/null
cmake --build --preset release -j 4 --target orvane orvane-make-icon
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u ULTRASND -u BLASTER build/release/orvane --capture "$out" --from 94 --to 94 > /dev/null
for size in 16 22 24 32 48 64 128 256 512; do
  build/release/orvane-make-icon "$out/frame-006580.png" 40 0 200 "$size" "docs/orvane-$size.png"
done
echo "docs/orvane-SIZE.png made"
