#!/usr/bin/env bash
# The full benchmark run: builds the bench preset, runs every benchmark of
# both benchmark programs REPETITIONS times, interleaved in random order so that a change in the
# machine's load spreads over prioq and its peers alike, and regenerates
# docs/benchmarks.md and its plots from the medians. Installs what it needs
# with apt-get when run as root.
#
#   scripts/bench.sh [MIN_SECONDS_PER_BENCHMARK [REPETITIONS]]   defaults 0.2, 3
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

require_packages cmake make g++ libbenchmark-dev libtbb-dev libboost-dev gnuplot-nox jq
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(build_jobs)"

min_time=${1:-0.2}
repetitions=${2:-3}
results=build/bench/results
mkdir -p "$results"
# JSON, because it carries the run's context (the sizes and counts the
# report quotes) and every benchmark's own counters.
build/bench/bin/queue_benchmark --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/results.json" --benchmark_out_format=json
# The waiting layer against a hand-written blocking queue, threads that
# sleep instead of polling: a table of its own.
build/bench/bin/waiting_benchmark --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/waiting.json" --benchmark_out_format=json
bench/report.sh "$results" docs
