#!/usr/bin/env bash
# The waiting window under Wine: client_wait_bench.exe of the Windows build,
# waiting and closing, on the `windows` platform under Xvfb.
#   bench/client/wait_bench_wine.sh [BUILD_DIR] [SECONDS]
# Xvfb runs no window manager, and Wine's X11 driver waits up to 2 s for one
# whenever a managed window is hidden (a close then takes 2 s, and the
# window answers nothing meanwhile). A desktop's window manager answers at
# once, so the runs here use a prefix of their own whose windows Wine does not
# hand to a window manager (X11 Driver, Managed=N); QX_WINEPREFIX chooses
# another, e.g. the tests' own to see the 2 s.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build-windows}
seconds=${2:-10}
bench=$build/bench/client/client_wait_bench.exe
[ -f "$bench" ] || { echo "no $bench: scripts/windows client builds it" >&2; exit 1; }
# The DLL folders the Windows build's tests run with.
dlls=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=.*QX_WINE_DLLS=\([^;]*\);.*/\1/p' "$build/CMakeCache.txt")
[ -n "$dlls" ] || { echo "no QX_WINE_DLLS in $build/CMakeCache.txt" >&2; exit 1; }
export QX_WINE_DLLS=$dlls
if [ -z "${QX_WINEPREFIX:-}" ]; then
  export QX_WINEPREFIX=${QX_WINDOWS_CACHE:-$HOME/.cache/qamrotix}/wine-unmanaged
  if [ ! -f "$QX_WINEPREFIX/.qamrotix-unmanaged" ]; then
    "$repo/scripts/wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    WINEPREFIX=$QX_WINEPREFIX wineserver -w
    touch "$QX_WINEPREFIX/.qamrotix-unmanaged"
  fi
fi
for mode in waiting close; do
  xvfb-run -a env QT_QPA_PLATFORM=windows "$repo/scripts/wine" "$bench" "$seconds" "$mode" 2>&1 |
    grep -v '^X connection'
done
