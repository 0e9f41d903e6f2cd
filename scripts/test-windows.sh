#!/bin/sh
# The Windows stage of the test command: fetches SQLite and JsonCpp (once), cross-builds
# vTierStampLocalData64.dll, its stand-ins and its tests with mingw-w64, and runs ctest, whose
# programs run under Wine, in a Wine prefix of the build tree's own.
#   scripts/test-windows.sh [build-dir]      (default: build-windows)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
start=$(date +%s)

"$root/scripts/fetch-sources.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"

# Wine's binaries are not on PATH: Debian's package lists where it put them.
wineserver=$(dpkg -L wine64 | grep '/wineserver64$' | head -n 1)
wine=$(dpkg -L wine64 | grep '/wine64$' | head -n 1)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# One persistent server of this prefix for the whole run: without it every test program waits
# seconds for the server to go at its end. A server left from an earlier run goes first.
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first program of a server starts Wine's own services, which inherit its standard streams:
# wineboot starts them with none, or ctest would wait for them on the first test's output.
[ -f "$WINEPREFIX/system.reg" ] || echo "creating the Wine prefix $WINEPREFIX"
"$wine" wineboot --init </dev/null >/dev/null 2>&1
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
echo "Windows stage: $(($(date +%s) - start)) s"
