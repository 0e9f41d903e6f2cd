#!/bin/sh
# The arm64 stage of the test command: cross-builds the Linux tree for aarch64-linux-gnu with
# Debian's cross compilers over the arm64 development packages, and runs the whole plain suite,
# whose programs run under qemu-user, among them the Debian packages' test for arm64. The
# benchmark stays out of this tree.
#   scripts/test-arm64.sh [build-dir]      (default: build-arm64)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-arm64}
start=$(date +%s)
"$root/scripts/setup.sh" --arm64
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DTIERSTAMP_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
echo "arm64 stage: $(($(date +%s) - start)) s"
