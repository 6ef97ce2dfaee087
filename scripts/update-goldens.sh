#!/usr/bin/env bash
# Makes the golden captures anew: tests/golden/frames-orvane.tsv and
# frames-orvane-gus.tsv, the whole show of each build on the 70 fps virtual
# clock. Run it only after a change that is meant to alter the picture, and
# look at the frames that changed before committing (git diff names them).
#
# No sound card is described (ULTRASND and BLASTER unset), as in the tests:
# the GUS build is silent then, and its clock is the one the golden file holds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release > /dev/null
cmake --build --preset release --target orvane orvane-gus
for program in orvane orvane-gus; do
  out=$(mktemp -d)
  env -u ULTRASND -u BLASTER "build/release/$program" --capture "$out" --no-frames > /dev/null
  cp "$out/frames.tsv" "tests/golden/frames-$program.tsv"
  rm -rf "$out"
done
git diff --quiet -- tests/golden && echo "tests/golden: unchanged" || git diff --stat -- tests/golden
