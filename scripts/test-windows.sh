#!/bin/sh
# The Windows stage of the test command: fetches SQLite and JsonCpp (once), cross-builds
# vTierStampLocalData64.dll, its stand-ins and its tests with mingw-w64, and runs ctest, whose
# programs run under Wine, in Wine prefixes of the build tree's own.
#   scripts/test-windows.sh [build-dir]      (default: build-windows)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)  # Wine takes its prefix as an absolute path only
start=$(date +%s)

. "$root/scripts/windows.sh"
windows_build "$build"
# The fault sweeps write to the debug-output channel that other cases read, and run beside them:
# they get a prefix of their own (tests/fault/CMakeLists.txt names it), with its own server.
(wine_start "$build/wine-prefix-fault")
wine_start "$build/wine-prefix"
trap '"$wineserver" -k 2>/dev/null || true
  WINEPREFIX="$build/wine-prefix-fault" "$wineserver" -k 2>/dev/null || true' EXIT
# Wine itself now and then fails to start a program (a system DLL's Unix side that does not
# load, the README's section on the demo says more): the tests that failed run once more, one at
# a time, and the stage fails when any of them fails again. The first failure stays in the log.
if ! (cd "$build" && ctest --output-on-failure -j "$(nproc)"); then
  echo "Windows stage: the failed tests once more"
  (cd "$build" && ctest --output-on-failure --rerun-failed)
fi
echo "Windows stage: $(($(date +%s) - start)) s"
