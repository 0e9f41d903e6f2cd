#!/bin/sh
# Installs what is missing, builds, and runs every test twice: in a plain build and in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the boundary cases, the threaded host
# among them, in a build with ThreadSanitizer; then the fuzz targets for a bounded time;
# then the Windows stage: the DLL and its tests cross-built with mingw-w64 and run under Wine;
# then the arm64 stage: the Linux tree cross-built for arm64 and its tests run under qemu-user.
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

# ThreadSanitizer: the library and the cases through its boundary, among them the host of several
# threads that create, use and release their own stores at once; any report fails. Only that
# suite is built and run in this tree.
export TSAN_OPTIONS=halt_on_error=1
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIERSTAMP_TSAN=ON \
  -DTIERSTAMP_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target boundary_tests
(cd "$tsan" && ctest --output-on-failure -j "$(nproc)" -R '^boundary\.')

"$root/scripts/fuzz.sh" "$root/build-fuzz"
"$root/scripts/test-windows.sh" "$root/build-windows"
"$root/scripts/test-arm64.sh" "$root/build-arm64"
echo "all tests passed"
