#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, then what a user of the prefix finds.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install-test.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" > /dev/null
for file in bin/orvane bin/orvane-gus share/orvane/orvane-grid.bin share/orvane/orvane-gus-grid.bin share/man/man6/orvane.6 share/man/man6/orvane-gus.6 \
            share/applications/orvane.desktop share/icons/hicolor/256x256/apps/orvane.png \
            share/doc/orvane/README.md share/doc/orvane/LICENSE; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
grep -qx 'Exec=orvane' "$prefix/share/applications/orvane.desktop" || fail "the desktop entry does not start orvane"
grep -qx 'Icon=orvane' "$prefix/share/applications/orvane.desktop" || fail "the desktop entry names another icon"
# The icon at every size of the hicolor theme, each a PNG of its size (IHDR).
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/orvane.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the ${size}x${size} icon is not a PNG"
  [ "$(od --endian=big -An -tu4 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')" = "$size $size" ] ||
    fail "the ${size}x${size} icon is not ${size}x${size}"
done

# orvane-gus.6 is the same page, also read from outside the manual's tree.
cmp -s "$prefix/share/man/man6/orvane.6" "$prefix/share/man/man6/orvane-gus.6" ||
  fail "orvane-gus.6 does not read as orvane.6"
if command -v man > /dev/null; then
  (cd / && man -l "$prefix/share/man/man6/orvane-gus.6" 2> /dev/null | grep -q "orvane-gus") ||
    fail "man -l orvane-gus.6 shows no page"
fi
appstreamcli validate --no-net "$prefix/share/metainfo/org.orvane.Orvane.metainfo.xml" > /dev/null ||
  fail "the AppStream metainfo does not validate: $(appstreamcli validate --no-net \
    "$prefix/share/metainfo/org.orvane.Orvane.metainfo.xml")"

# The installed programs run from the prefix, each as its own build: the first
# half second of each capture is its golden capture (the builds differ from
# frame 2 on), so a program wired to the other build's binding fails here.
for program in orvane orvane-gus; do
  "$prefix/bin/$program" --version | grep -qx "$program [0-9][0-9.]*" || fail "$program --version"
  out="$prefix/capture-$program"
  env -u ULTRASND -u BLASTER "$prefix/bin/$program" --capture "$out" --to 0.5 --no-frames > /dev/null
  head -n 37 "$source/tests/golden/frames-$program.tsv" | cmp -s - "$out/frames.tsv" ||
    fail "$program from the prefix: frames.tsv is not the first half second of tests/golden/frames-$program.tsv"
done

# The man page documents every option that --help lists.
for option in $("$prefix/bin/orvane" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$prefix/share/man/man6/orvane.6" ||
    fail "orvane.6 does not document $option"
done

# The uninstall target takes back every file the install put there.
"$cmake" --build "$build" --target uninstall > /dev/null || fail "the uninstall target failed"
rm -rf "$prefix"/capture-*
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "uninstall left: $left"
