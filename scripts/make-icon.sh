#!/usr/bin/env bash
# Makes docs/orvane-256.png, the desktop icon, from the show itself: the
# starfish of scene 7 as frame 6,580 (94 s at 70 fps) shows it, the 200x200
# square at (40, 0) of the frame scaled to 256x256 by tools/make_icon.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release > /dev/null
cmake --build --preset release --target orvane orvane-make-icon
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u ULTRASND -u BLASTER build/release/orvane --capture "$out" --from 94 --to 94 > /dev/null
build/release/orvane-make-icon "$out/frame-006580.png" 40 0 200 docs/orvane-256.png
echo "docs/orvane-256.png made"
