#!/usr/bin/env bash
# Makes the page's pictures from the show itself: docs/poster.webp, what the
# page shows before the click (the fish of scene 7 as frame 5,600, 80 s at
# 70 fps, shows it, 4:3 at 960x720: each pixel a 5x6 block, then filtered
# down, as sharp as the page draws it), and docs/favicon.png, the desktop
# icon at 32x32. Needs FFmpeg's command line (Debian's ffmpeg).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/configure.sh run build/release
cmake --build build/release -j 4 --target orvane > /dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u ULTRASND -u BLASTER build/release/orvane --capture "$out" --from 80 --to 80 > /dev/null
ffmpeg -loglevel error -y -i "$out/frame-005600.png" -vf "scale=1600:1200:flags=neighbor,scale=960:720:flags=area" \
  -c:v libwebp -quality 85 -map_metadata -1 docs/poster.webp
ffmpeg -loglevel error -y -i docs/orvane-256.png -vf "scale=32:32:flags=area" -map_metadata -1 docs/favicon.png
echo "docs/poster.webp ($(stat -c %s docs/poster.webp) bytes) and docs/favicon.png made"
