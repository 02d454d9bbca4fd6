#!/usr/bin/env bash
# Times this build against another build of the library in one process:
# queue_benchmark --compare PATH runs each prioq row beside its twin on the
# library at PATH (prioq-before, prioq-searched-before, ...), the
# repetitions of all of them mixed in random order, so that a change in the
# machine's load reaches both builds alike. Prints a Markdown table: for
# each row, the median of each build's repetitions with their lowest and
# highest, the ratio of the medians, this build's to the other's, and the
# ratio of the lowest. Load only ever slows a repetition, so on a busy
# machine the lowest are the steadier measure. Memory rows compare heap
# bytes per entry instead of time.
#
#   bench/compare.sh PATH [FILTER [BENCHMARK_FLAGS...]]
#
# FILTER is a --benchmark_filter regex (default: every row); of the rows it
# picks, those of prioq run, each with its twin. BENCHMARK_FLAGS go to Google
# Benchmark after the defaults, --benchmark_repetitions=10 and
# --benchmark_min_time=0.1, and so override them. The benchmark's own output
# goes to stderr, the table to stdout. QUEUE_BENCHMARK names the program
# (default: the bench preset's, build/bench/bin/queue_benchmark).
set -euo pipefail

usage() {
  echo "usage: bench/compare.sh PATH [FILTER [BENCHMARK_FLAGS...]]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
library=$1
shift
filter=${1:-.}
[ $# -eq 0 ] || shift
here=$(cd "$(dirname "$0")" && pwd)
program=${QUEUE_BENCHMARK:-$here/../build/bench/bin/queue_benchmark}
if [ ! -x "$program" ]; then
  echo "compare.sh: no $program: build the bench preset, or set QUEUE_BENCHMARK" >&2
  exit 2
fi

# The rows FILTER picks that have a twin, or are one, each with its
# partner whether the filter picks it or not: "a|b|...".
list() { "$program" --compare "$library" --benchmark_list_tests=true "$@"; }
every=$(list)
picked=$(list --benchmark_filter="$filter")
rows=$(awk -F/ '
  # The other of a row and its twin: "-before" added to the peer or taken off.
  function partner(name, part, n, peer, other, j) {
    n = split(name, part, "/")
    peer = part[2]
    if (peer ~ /-before$/) other = part[1] "/" substr(peer, 1, length(peer) - length("-before"))
    else other = part[1] "/" peer "-before"
    for (j = 3; j <= n; j++) other = other "/" part[j]
    return other
  }
  NR == FNR { listed[$0] = 1; next }
  {
    other = partner($0)
    if (!(other in listed) || ($0 in taken)) next
    mine = $2 ~ /-before$/ ? other : $0
    rows = rows (rows == "" ? "" : "|") mine "|" partner(mine)
    taken[mine] = taken[partner(mine)] = 1
  }
  END { print rows }' <(echo "$every") <(echo "$picked"))
if [ -z "$rows" ]; then
  echo "compare.sh: no prioq row matches '$filter'" >&2
  exit 1
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$program" --compare "$library" --benchmark_filter="^($rows)\$" \
  --benchmark_repetitions=10 --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true "$@" \
  --benchmark_out="$json" --benchmark_out_format=json >&2

# "row<TAB>unit<TAB>median<TAB>lowest<TAB>highest" of this build, then the
# same three of the twin, in the order the rows are declared; "" for a side
# whose every repetition failed. Google Benchmark's suffixes (/real_time,
# /iterations:1) are left out of the row.
jq -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def stats: if length == 0 then ["", "", ""] else [median, min, max] end;
  def ns: .real_time * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[.time_unit];
  [.benchmarks[] | select(.run_type == "iteration")]
  | group_by(.run_name)
  | map({name: .[0].run_name, order: [.[0].family_index, .[0].per_family_instance_index],
         bytes: (.[0].bytes_per_entry != null),
         values: map(select(.error_occurred | not) | (.bytes_per_entry // ns))})
  | (map({key: .name, value: .}) | from_entries) as $byName
  | map(select(.name | split("/")[1] | endswith("-before") | not))
  | sort_by(.order)[]
  | (.name | split("/")) as $part
  | ($byName[[$part[0], $part[1] + "-before"] + $part[2:] | join("/")].values // []) as $twin
  | [($part | map(select(test("_time$|^iterations:") | not)) | join("/")),
     (if .bytes then "bytes" else "ns" end)] + (.values | stats) + ($twin | stats)
  | @tsv' "$json" |
  awk -F'\t' -v library="$library" '
    function number(x) { return x >= 100 ? sprintf("%.0f", x) : sprintf("%.3g", x) }
    function side(median, lowest, highest) {
      return median == "" ? "—" : number(median) " (" number(lowest) "–" number(highest) ")"
    }
    function ratio(mine, theirs) {
      return mine == "" || theirs == "" || theirs == 0 ? "—" : sprintf("%.2f", mine / theirs)
    }
    BEGIN {
      print "This build against " library ": median of the repetitions of each (lowest–highest)."
      print ""
      print "| row | this build (ns) | before (ns) | ratio | ratio of the lowest |"
      print "|---|---|---|---|---|"
    }
    {
      row = $2 == "bytes" ? $1 " (heap bytes per entry)" : $1
      print "| " row " | " side($3, $4, $5) " | " side($6, $7, $8) " | " ratio($3, $6) " | " \
        ratio($4, $7) " |"
    }'
