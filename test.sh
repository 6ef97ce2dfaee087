#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test, in two
# stages that are presets of CMakePresets.json: Release (the unit tests, the
# whole show of both builds against their golden captures, the generators run
# again, the install), then the same without the generators under
# AddressSanitizer and UndefinedBehaviorSanitizer at -O1 (the whole shows
# again, so no result depends on the optimisation level).
# ORVANE_PRESET=ci (what CI runs) builds the first stage with -Werror.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)

for preset in "${ORVANE_PRESET:-release}" sanitize; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "All tests passed."
