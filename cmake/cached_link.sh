#!/usr/bin/env bash
# The link launcher of the WebAssembly build (cmake/build_cache.cmake). An
# emscripten link runs binaryen's optimiser over the whole program (for the
# page's programs, with Asyncify, two minutes of processor time each) and
# makes the same bytes from the same inputs, so its outputs (PROGRAM.js and
# PROGRAM.wasm) are kept in the per-user cache under a key of everything the
# link reads: the toolchain's releases, this script, every argument, and the
# content of every file an argument or a response file names (objects,
# libraries, JavaScript libraries) rather than its path. A link that fails
# stores nothing.
# Usage: cached_link.sh CACHE_DIR LINK_COMMAND...
set -euo pipefail
cache=$1
shift

out=
previous=
for argument in "$@"; do
  [ "$previous" = -o ] && out=$argument
  previous=$argument
done
[ -n "$out" ] || exec "$@"

describe() {
  # The toolchain: emscripten (its system libraries and JavaScript come with
  # its release), the binaryen and node it runs, their Debian releases.
  "$1" --version 2> /dev/null | head -n 1
  wasm-opt --version 2> /dev/null || true
  node --version 2> /dev/null || true
  dpkg-query -W -f='${Package} ${Version}\n' emscripten binaryen nodejs 2> /dev/null || true
  env | grep -E '^(EMCC_|EM_)' | sort || true
  sha256sum < "$0"
  local argument token
  for argument in "$@"; do
    if [ "$argument" = "$out" ]; then
      echo "(output)"
    elif [ "${argument:0:1}" = @ ] && [ -f "${argument:1}" ]; then
      echo "(response file)"
      # CMake's response files list paths without spaces, separated by blanks.
      for token in $(cat "${argument:1}"); do
        if [ -f "$token" ]; then sha256sum < "$token"; else echo "$token"; fi
      done
    elif [ -f "$argument" ]; then
      sha256sum < "$argument"
    else
      echo "$argument"
    fi
  done
}
key=$(describe "$@" | sha256sum | cut -c1-64)
entry=$cache/link-$key
wasm=
[ "${out%.js}" != "$out" ] && wasm=${out%.js}.wasm

# The .js is stored last, so it marks a whole entry.
if [ -f "$entry.js" ] && { [ -z "$wasm" ] || [ -f "$entry.wasm" ]; }; then
  touch "$entry.js"
  [ -z "$wasm" ] || cp "$entry.wasm" "$wasm"
  cp "$entry.js" "$out"
  exit 0
fi

"$@"
mkdir -p "$cache"
if [ -n "$wasm" ] && [ -f "$wasm" ]; then
  cp "$wasm" "$entry.$$.part" && mv -f "$entry.$$.part" "$entry.wasm"
elif [ -n "$wasm" ]; then
  exit 0  # a link that makes no .wasm beside its .js is not kept
fi
cp "$out" "$entry.$$.part" && mv -f "$entry.$$.part" "$entry.js"
