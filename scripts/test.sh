#!/bin/sh
# Installs what is missing, builds, and runs every test twice: in a plain build and in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the boundary cases, the threaded host
# among them, in a build with ThreadSanitizer; then the fuzz targets for a bounded time;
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

# ThreadSanitizer: the library and the cases through its boundary, among them the host of several
# threads that create, use and release their own stores at once; any report fails. Only that
# suite is built and run in this tree.
export TSAN_OPTIONS=halt_on_error=1
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIERSTAMP_TSAN=ON \
  -DTIERSTAMP_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target boundary_tests
(cd "$tsan" && ctest --output-on-failure -j "$(nproc)" -R '^boundary\.')

# The two fuzz targets, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# each run for a bounded time on its seed corpus (new inputs go to the build directory); a crash
# or a sanitizer report fails. TIERSTAMP_FUZZ_SECONDS sets the time of each run (default 60).
fuzz="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIERSTAMP_FUZZ=ON -DTIERSTAMP_SANITIZE=ON -DTIERSTAMP_TESTS=OFF -DTIERSTAMP_BENCH=OFF >/dev/null
cmake --build "$fuzz" -j "$(nproc)" --target fuzz_upload_document fuzz_boundary
for target in upload_document boundary; do
  mkdir -p "$fuzz/corpus/$target"
  if ! "$fuzz/fuzz/fuzz_$target" -max_total_time="${TIERSTAMP_FUZZ_SECONDS:-60}" -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$fuzz/" "$fuzz/corpus/$target" \
      "$root/fuzz/corpus/$target" >"$fuzz/fuzz_$target.log" 2>&1; then
    cat "$fuzz/fuzz_$target.log"
    echo "fuzz_$target failed; the input that failed is in $fuzz/"
    exit 1
  fi
  grep -E "^Done|stat::number_of_executed_units" "$fuzz/fuzz_$target.log"
done
"$root/scripts/test-windows.sh" "$root/build-windows"
echo "all tests passed"
