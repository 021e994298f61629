#!/bin/sh
# Builds the picture generator, writes the eight guide pictures into
# app/pictures/ and the docs' window shots into docs/screenshots/.
# Usage: tools/make_guide_pictures/make.sh BUILD_DIR
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: make.sh BUILD_DIR}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DQX_WITH_SERVER=OFF >/dev/null
cmake --build "$build" -j2 --target make_guide_pictures
QT_QPA_PLATFORM=offscreen "$build/tools/make_guide_pictures/make_guide_pictures" \
  "$root/app/pictures" --screenshots "$root/docs/screenshots"
