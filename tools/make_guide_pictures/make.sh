#!/bin/sh
# Builds the picture generator and writes the eight guide pictures into
# app/pictures/. Usage: tools/make_guide_pictures/make.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-pictures"}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DQX_WITH_SERVER=OFF >/dev/null
cmake --build "$build" -j2 --target make_guide_pictures
QT_QPA_PLATFORM=offscreen "$build/tools/make_guide_pictures/make_guide_pictures" "$root/app/pictures"
