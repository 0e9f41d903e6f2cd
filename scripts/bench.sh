#!/bin/sh
# Builds the benchmark in a Release tree and runs it in full: every operation pair with
# repetitions in random interleaving, then the scaling cases. The figures go to the results
# directory as Markdown tables (operations.md, scaling.md, logger.md, contention.md) and Google
# Benchmark JSON.
# logger.md repeats every write (against the fsync floor and the WAL baseline) and the reads that
# write logger messages with the stand-in logger loaded by the host, where the other runs have no
# logger installed.
#   scripts/bench.sh [build-dir [results-dir]]
# The run takes a few minutes and writes its scratch databases and files under $TMPDIR (or
# TIERSTAMP_BENCH_DIR), on the disk whose fsync rate it measures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
results=${2:-$build/bench-results}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTIERSTAMP_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tierstamp_bench tierstamp_contention_bench \
  fake_scribe_scribe
mkdir -p "$results"
bench="$build/bench/tierstamp_bench"

"$bench" --benchmark_color=false --benchmark_filter=-Scale: --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 \
  --benchmark_out="$results/operations.json" --benchmark_out_format=json \
  --tierstamp_markdown="$results/operations.md"
"$bench" --benchmark_filter=Scale: --benchmark_repetitions=3 \
  --benchmark_out="$results/scaling.json" --benchmark_out_format=json \
  --tierstamp_markdown="$results/scaling.md"
TIERSTAMP_BENCH_LOGGER="$build/fakes/scribe/libScribeX64.so" "$bench" \
  --benchmark_filter='^(Floor|GetKeyValue|GetMarkFileInfo|Set|Delete|WriteTierstampLog|Add|Upload)' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 \
  --benchmark_out="$results/logger.json" --benchmark_out_format=json \
  --tierstamp_markdown="$results/logger.md"
# Several processes writing to one store: latency of each call, paced, unpaced and in a burst.
"$build/bench/tierstamp_contention_bench" --markdown="$results/contention.md"
echo "figures written to $results"
