#!/usr/bin/env bash
# Turns one benchmark run (time.csv and memory.csv from scripts/bench.sh)
# into docs/benchmarks.md and the plots in docs/plots/.
#   bench/report.sh RESULTS_DIR DOCS_DIR
set -euo pipefail
results=$1
docs=$2
plots=$docs/plots
mkdir -p "$plots"
here=$(cd "$(dirname "$0")" && pwd)

# name,iterations,real_time,cpu_time,time_unit,... -> "name real_time" rows;
# of repeated benchmarks only the medians, under the plain name.
rows() {
  awk -F, 'NR > 1 && $1 ~ /^"/ {
    gsub(/"/, "", $1)
    if ($1 ~ /_(mean|stddev|cv)$/) next
    sub(/_median$/, "", $1)
    print $1, $3
  }' "$1"
}
# In the order the benchmarks are declared (order.txt), not the order of
# the shuffled run.
rows "$results/time.csv" |
  awk 'NR == FNR { rank[$1] = NR; next } { print ($1 in rank ? rank[$1] : 0), $0 }' \
    "$results/order.txt" - | sort -s -n -k1,1 | cut -d' ' -f2- >"$results/time.txt"
awk -F, 'NR > 1 && $1 ~ /^"/ { gsub(/"/, "", $1); print $1, $NF }' "$results/memory.csv" \
  >"$results/memory.txt"

# Data files for gnuplot: ns per operation (SteadyState does 2 per
# iteration) by size, one file per pattern; throughput by thread count.
patterns=(equal levels8 uniform ascending descending)
for index in "${!patterns[@]}"; do
  awk -v pattern="$index" '
    { split($1, part, "/") }
    part[1] == "SteadyState" && part[4] == pattern { t[part[3], part[2]] = $2 / 2; sizes[part[3]] }
    END {
      n = split("prioq std tbb boost", peers, " ")
      for (size in sizes) {
        line = size
        for (i = 1; i <= n; i++) line = line " " t[size, peers[i]]
        print line
      }
    }' "$results/time.txt" | sort -n >"$results/steady_${patterns[$index]}.dat"
done
for split in 0 1; do
  awk -v split_="$split" '
    { split($1, part, "/") }
    part[1] == "Threads" && part[4] == split_ { ops[part[3], part[2]] = 2 * 131072 / ($2 / 1e9) / 1e6; n_[part[3]] }
    END {
      n = split("prioq std tbb boost", peers, " ")
      for (threads in n_) {
        line = threads
        for (i = 1; i <= n; i++) line = line " " ops[threads, peers[i]]
        print line
      }
    }' "$results/time.txt" | sort -n >"$results/threads_$split.dat"
done

gnuplot -e "results='$results'; plots='$plots'" "$here/plots.gp"

# The ratio table: prioq's time over each peer's, in this one run.
cores=$(nproc)
{
  sed -n '1,/^<!-- results -->$/p' "$here/benchmarks.md.in" | sed '$d'
  echo
  echo "Measured in one run on a machine with $cores cores ($(date -u +%Y-%m-%d)), each"
  echo "benchmark repeated in random order among the others; each cell is the"
  echo "median of prioq's times divided by the median of the peer's: below 1"
  echo "prioq is faster."
  echo
  awk -f "$here/ratios.awk" "$results/time.txt" "$results/memory.txt"
  sed -n '/^<!-- results -->$/,$p' "$here/benchmarks.md.in" | sed 1d
} >"$docs/benchmarks.md"
echo "wrote $docs/benchmarks.md and $plots/"
