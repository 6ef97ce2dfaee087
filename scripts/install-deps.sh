#!/usr/bin/env bash
# Installs the Debian packages Orvane needs, only those that are missing.
# Usage: scripts/install-deps.sh [run|test|measure]
set -euo pipefail

# ccache keeps every compile in a per-user cache (cmake/build_cache.cmake).
packages=(build-essential cmake pkg-config ccache libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libdeflate-dev)
if [ "${1:-run}" = test ]; then
  # clang and its runtime for the libFuzzer targets; a virtual X server for
  # the window test; ffmpeg and ffprobe check the video files the way a
  # player reads them; appstreamcli validates the metainfo.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth x11-utils ffmpeg
    appstream)
fi
# What tools/measure_song.py renders, computes and draws with.
if [ "${1:-run}" = measure ]; then
  packages=(openmpt123 python3-numpy sox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
