#!/usr/bin/env bash
# Installs what the browser build needs, only what is missing:
#  - Debian packages: emscripten (with its clang, binaryen and node), chromium
#    for the page tests, dpkg-dev for unpacking source packages, python3 for
#    serving the page;
#  - libopenmpt, zlib, libpng and libdeflate for WebAssembly, each built from Debian's own
#    source package (the release the native build links) into a per-user
#    cache outside the checkout, like emscripten's own cache
#    (${ORVANE_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvane}/wasm-deps/KEY, the key
#    naming emscripten's version, each source release and the flags), and
#    linked as build/web/deps/wasm: only the first run on a machine builds
#    them, a fresh checkout or a cleaned build folder finds them there;
#  - the page tests' node modules (tests/web, from its package-lock.json;
#    puppeteer-core drives Debian's chromium, no browser is downloaded).
# The source packages are fetched with a private apt configuration under
# build/web/deps/apt, so the machine's own apt sources are left as they are.
# Usage: scripts/install-web-deps.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-run}

packages=(build-essential cmake dpkg-dev emscripten python3 xz-utils)
[ "$mode" = test ] && packages+=(chromium)
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# shellcheck source=scripts/web-env.sh
. scripts/web-env.sh

deps=$root/build/web/deps
apt_dir=$deps/apt
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")

# A deb-src entry for every deb entry of the machine's sources, in the private
# configuration, and its package lists.
prepare_sources() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  : > "$apt_dir/sources.list.d/deb-src.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ]; then
      sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >> "$apt_dir/sources.list.d/deb-src.list"
    fi
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ]; then
      sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    fi
  done
  apt-get "${apt_opts[@]}" -qq update
}

# Unpacks Debian's source package $1 into build/web/deps/src/$1 and prints
# the unpacked tree: the release the installed native development package $2
# came from, so both builds play and write with the same code.
fetch_source() {
  local name=$1 dev=$2 version
  rm -rf "$deps/src/$name" && mkdir -p "$deps/src/$name"
  # The native package's own release first; a mirror without the security
  # pool may lack it, then the release of the main suite.
  local installed
  installed=$(dpkg-query -W -f='${source:Version}' "$dev" 2> /dev/null || true)
  for version in $installed $(apt-cache "${apt_opts[@]}" showsrc "$name" | sed -n 's/^Version: //p'); do
    echo "Fetching Debian's $name source package $version" >&2
    if (cd "$deps/src/$name" && apt-get "${apt_opts[@]}" -qq source "$name=$version" > /dev/null 2>&1); then
      break
    fi
  done
  # The unpacked tree is the only directory there.
  local tree
  tree=$(find "$deps/src/$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$tree" ]; then
    echo "Cannot fetch Debian's $name source package" >&2
    exit 1
  fi
  echo "$tree"
}

# Runs "$@" in $1 with its output in $1/build.log, shown only on failure.
logged() {
  local dir=$1
  shift
  (cd "$dir" && "$@" >> build.log 2>&1) || { tail -n 30 "$dir/build.log" >&2; exit 1; }
}

export CFLAGS="-O2 -ffp-contract=off" CXXFLAGS="-O2 -ffp-contract=off"
libs=(libz.a libpng16.a libopenmpt.a libdeflate.a)
have_libs() {
  local lib
  for lib in "${libs[@]}"; do [ -f "$1/lib/$lib" ] || return 1; done
}

# Static WebAssembly libraries and their headers. A build folder that already
# holds them (a directory of its own or the link to the cache) keeps them.
# Otherwise they come from the cache entry of this emscripten, these source
# releases and these flags, built there first if it is not complete; the lock
# makes a second checkout building at the same time wait for the first one
# instead of building the same entry beside it.
if ! have_libs "$deps/wasm"; then
  key=$({
    emcc --version | head -n 1
    for dev in zlib1g-dev libpng-dev libopenmpt-dev libdeflate-dev; do
      echo "$dev $(dpkg-query -W -f='${source:Version}' "$dev" 2> /dev/null || true)"
    done
    echo "$CFLAGS $CXXFLAGS"
  } | sha256sum | cut -c1-16)
  cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}/wasm-deps
  prefix=$cache/$key
  mkdir -p "$cache"
  exec 9> "$cache/$key.lock"
  flock 9
  # An entry without its mark is what an interrupted build left: built anew.
  if [ ! -f "$prefix/complete" ]; then
    rm -rf "$prefix"
    prepare_sources
  fi
else
  prefix=$deps/wasm
fi
if [ ! -f "$prefix/lib/libz.a" ]; then
  tree=$(fetch_source zlib zlib1g-dev)
  echo "Building zlib for WebAssembly"
  logged "$tree" emconfigure ./configure --static --prefix="$prefix"
  logged "$tree" emmake make -j "$(nproc)" libz.a
  logged "$tree" emmake make install
fi
if [ ! -f "$prefix/lib/libpng16.a" ]; then
  tree=$(fetch_source libpng1.6 libpng-dev)
  echo "Building libpng for WebAssembly"
  logged "$tree" env CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" emconfigure ./configure \
    --prefix="$prefix" --disable-shared --enable-static --disable-hardware-optimizations --disable-tools
  logged "$tree" emmake make -j "$(nproc)" libpng16.la
  logged "$tree" emmake make install-libLTLIBRARIES install-nodist_pkgincludeHEADERS install-pkgincludeHEADERS
fi
if [ ! -f "$prefix/lib/libopenmpt.a" ]; then
  tree=$(fetch_source libopenmpt libopenmpt-dev)
  echo "Building libopenmpt for WebAssembly (a few minutes, once)"
  logged "$tree" env CXXFLAGS="$CXXFLAGS -fexceptions" emconfigure ./configure --prefix="$prefix" \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sdl2 --without-sndfile --without-flac
  logged "$tree" emmake make -j "$(nproc)"
  logged "$tree" emmake make install
fi
if [ ! -f "$prefix/lib/libdeflate.a" ]; then
  tree=$(fetch_source libdeflate libdeflate-dev)
  echo "Building libdeflate for WebAssembly"
  # Only the static library: its Makefile's install target would also link
  # a shared one, which WebAssembly has no use for.
  logged "$tree" emmake make -j "$(nproc)" CC=emcc AR=emar libdeflate.a
  install -D -m 644 "$tree/libdeflate.a" "$prefix/lib/libdeflate.a"
  install -D -m 644 "$tree/libdeflate.h" "$prefix/include/libdeflate.h"
fi
rm -rf "$deps/src"
if [ "$prefix" != "$deps/wasm" ]; then
  have_libs "$prefix" && touch "$prefix/complete"
  exec 9>&-
  rm -rf "$deps/wasm"
  mkdir -p "$deps"
  ln -s "$prefix" "$deps/wasm"
fi

# npm ci again only when the lockfile is newer than what it installed.
modules=tests/web/node_modules/.package-lock.json
if [ "$mode" = test ] && { [ ! -f "$modules" ] || [ tests/web/package-lock.json -nt "$modules" ]; }; then
  echo "Installing the page tests' node modules"
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
