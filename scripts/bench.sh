#!/usr/bin/env bash
# The full benchmark run: builds the bench preset, runs every benchmark of
# both benchmark programs REPETITIONS times, interleaved in random order so that a change in the
# machine's load spreads over prioq and its peers alike, then builds the
# Windows timing host of each Windows preset and runs it under Wine, and
# regenerates docs/benchmarks.md and its plots from the medians. Installs
# what it needs with apt-get when run as root.
#
#   scripts/bench.sh [MIN_SECONDS_PER_BENCHMARK [REPETITIONS]]   defaults 0.2, 3
#
# PRIOQ_BENCH_WINDOWS=0 leaves the Windows DLLs out (no MinGW, clang-cl or
# Wine needed; the page then has no table of them); PRIOQ_BENCH_WINDOWS=only
# times only them and prints their table, leaving the page as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

windows=${PRIOQ_BENCH_WINDOWS:-1}
case $windows in
  0 | 1 | only) ;;
  *)
    echo "scripts/bench.sh: PRIOQ_BENCH_WINDOWS is 0, 1 or only, not '$windows'" >&2
    exit 2
    ;;
esac
min_time=${1:-0.2}
repetitions=${2:-3}
results=build/bench/results
mkdir -p "$results"

if [ "$windows" != only ]; then
  require_packages cmake make g++ libbenchmark-dev libtbb-dev libboost-dev gnuplot-nox jq
  cmake --preset bench >/dev/null
  cmake --build --preset bench --parallel "$(build_jobs)"

  # JSON, because it carries the run's context (the sizes and counts the
  # report quotes) and every benchmark's own counters.
  build/bench/bin/queue_benchmark --benchmark_min_time="$min_time" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/results.json" --benchmark_out_format=json
  # The waiting layer against a hand-written blocking queue, around a heap
  # and around prioq, threads that sleep instead of polling: a table of its
  # own.
  build/bench/bin/waiting_benchmark --benchmark_min_time="$min_time" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/waiting.json" --benchmark_out_format=json
fi

# The DLLs as hosts load them: each Windows preset's timing host, built
# without the test suites beside the preset's own build, run under the
# Wine runner the tests use. Its lines get the preset in front: "preset
# workload size peer ns", and "preset # key value" for how it ran ("all"
# for the whole run).
rm -f "$results/windows.tsv"
if [ "$windows" != 0 ]; then
  require_i386_architecture
  require_packages cmake make clang g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine32:i386 wine64 lld llvm
  wine_run=cmake/toolchains/wine-run.sh
  trap '"$wine_run" --stop' EXIT
  "$wine_run" --prepare win32
  "$wine_run" --prepare win64
  printf 'all\t# wine %s\n' "$(wine --version)" >"$results/windows.tsv"
  for preset in windows-gnu windows-msvc windows-gnu-x64 windows-msvc-x64; do
    build=build/bench-$preset
    cmake --preset "$preset" -B "$build" -DPRIOQ_BUILD_TESTS=OFF -DPRIOQ_BUILD_BENCHMARKS=ON \
      -DPRIOQ_INSTALL=OFF >/dev/null
    cmake --build "$build" --target timing_host --parallel "$(build_jobs)" >/dev/null
    echo "prioq: timing the $preset DLL under Wine"
    "$wine_run" "$build/bin/timing_host.exe" | awk -v preset="$preset" '{ print preset "\t" $0 }' \
      >>"$results/windows.tsv"
  done
fi

if [ "$windows" = only ]; then
  awk -F'\t' -f bench/windows/table.awk "$results/windows.tsv"
else
  bench/report.sh "$results" docs
fi
