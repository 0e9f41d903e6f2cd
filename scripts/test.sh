#!/bin/sh
# Installs what is missing, builds, and runs every test twice: in a plain build and in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzz targets for a bounded time;
# then the Windows stage: the DLL and its tests cross-built with mingw-w64 and run under Wine.
# Any failure or sanitizer report fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$root/scripts/build.sh" "$root/build-sanitize" -DTIERSTAMP_SANITIZE=ON
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$(nproc)")

"$root/scripts/fuzz.sh" "$root/build-fuzz"
"$root/scripts/test-windows.sh" "$root/build-windows"
echo "all tests passed"
