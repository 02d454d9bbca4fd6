# Reads the Windows timing hosts' lines as scripts/bench.sh collects them
# (tab-separated: preset, workload, size, peer, ns; or preset, "# key value"
# for how that host ran, preset "all" for the whole run) and prints the
# markdown of their part of docs/benchmarks.md: a table of prioq / peer by
# workload, preset and peer, and one of prioq's own times. Presets, peers
# and workloads come in the order the hosts print them.
#   awk -F'\t' -f table.awk windows.tsv
function add(list, item) { return index(" " list " ", " " item " ") ? list : (list == "" ? item : list " " item) }
function grouped(n,   out) {
  for (out = ""; length(n) > 3; n = substr(n, 1, length(n) - 3)) out = "," substr(n, length(n) - 2) out
  return n out
}
function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "—" : sprintf("%.2f", a / b) }
function label(row,   part) {
  split(row, part, "/")
  if (part[1] == "steady-uniform") return "steady state, uniform, " grouped(part[2]) " entries"
  if (part[1] == "hold") return "hold, " grouped(part[2]) " entries"
  if (part[1] == "two-phase-hold")
    return "two-phase, hold, " grouped(part[2]) " entries, " context["claims_in_flight"] " claims in flight (per iteration)"
  if (part[1] == "threads")
    return part[2] " threads, push+pop each, from " grouped(context["threads_fill"]) " entries"
  return row
}
$2 ~ /^# / {
  split(substr($2, 3), word, " ")
  value = substr($2, 4 + length(word[1]))
  context[word[1]] = value
  if ($1 != "all") presets = add(presets, $1)
  next
}
{
  row = $2 "/" $3
  if (!(row in seen)) { seen[row] = 1; rows[++count] = row }
  presets = add(presets, $1)
  if ($4 != "prioq") peers = add(peers, $4)
  ns[$1, row, $4] = $5
  ran[$1, $4] = 1
}
END {
  name["mutex"] = "std::mutex"
  name["cs"] = "CRITICAL_SECTION"
  np = split(presets, preset, " ")
  nq = split(peers, peer, " ")
  print "The DLLs as hosts load them (`LoadLibrary`, then `GetProcAddress`), each timed"
  print "under " context["wine"] " by a host built with the DLL's own toolchain, against"
  print "`std::priority_queue` under a `std::mutex` and under a `CRITICAL_SECTION`. The"
  print "MSVC-ABI builds have no C++ standard library: they have no `std::mutex` column,"
  print "and their `CRITICAL_SECTION` peer is a textbook binary heap of the host's own."
  print "Medians of " context["repetitions"] " repetitions; each cell is prioq's time divided by the"
  print "peer's: below 1 prioq is faster. Wine's heap and critical section are not Windows'"
  print "own: these are the DLLs under Wine, not on Windows."
  print ""
  # The columns: each preset's peers, in order.
  header = "| workload |"
  rule = "|---|"
  nc = 0
  for (i = 1; i <= np; i++) {
    for (j = 1; j <= nq; j++) {
      if (!((preset[i], peer[j]) in ran)) continue
      columnPreset[++nc] = preset[i]
      columnPeer[nc] = peer[j]
      header = header " " preset[i] " vs " name[peer[j]] " |"
      rule = rule "---|"
    }
  }
  print header
  print rule
  for (r = 1; r <= count; r++) {
    line = "| " label(rows[r]) " |"
    for (c = 1; c <= nc; c++) {
      line = line " " ratio(ns[columnPreset[c], rows[r], "prioq"], ns[columnPreset[c], rows[r], columnPeer[c]]) " |"
    }
    print line
  }
  print ""
  header = "| prioq, ns per push+pop |"
  rule = "|---|"
  for (i = 1; i <= np; i++) { header = header " " preset[i] " |"; rule = rule "---|" }
  print header
  print rule
  for (r = 1; r <= count; r++) {
    line = "| " label(rows[r]) " |"
    for (i = 1; i <= np; i++) {
      value = ns[preset[i], rows[r], "prioq"]
      line = line " " (value == "" ? "—" : sprintf("%.0f", value)) " |"
    }
    print line
  }
}
