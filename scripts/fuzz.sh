#!/bin/sh
# The two fuzz targets, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# each run for a bounded time on its seed corpus (new inputs go to the build directory); a crash
# or a sanitizer report fails. TIERSTAMP_FUZZ_SECONDS sets the time of each run (default 60).
#   scripts/fuzz.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz=${1:-$root/build-fuzz}
"$root/scripts/setup.sh"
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
