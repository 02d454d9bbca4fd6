# Reads the rows of bench/report.sh (tab-separated: workload, peer,
# arguments, real time, items per second, bytes per entry, label) and prints
# markdown tables of prioq / peer: one of times, one of memory. Peers and
# rows come in the order the benchmark declares them.
#   awk -F'\t' -v entries=N -f ratios.awk rows.tsv
function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "—" : sprintf("%.2f", a / b) }
function add(list, item) { return index(" " list " ", " " item " ") ? list : (list == "" ? item : list " " item) }
$6 != "" { memoryPeers = add(memoryPeers, $2); memory[$2] = $6; next }
{
  key = $1 "/" $3
  if (!(key in label)) { order[++count] = key; label[key] = $1 ": " $7 }
  if ($2 != "prioq") peers = add(peers, $2)
  t[key, $2] = $4
}
END {
  n = split(peers, peer, " ")
  header = "| workload |"
  rule = "|---|"
  for (j = 1; j <= n; j++) { header = header " vs " peer[j] " |"; rule = rule "---|" }
  print header
  print rule
  for (i = 1; i <= count; i++) {
    key = order[i]
    line = "| " label[key] " |"
    for (j = 1; j <= n; j++) line = line " " ratio(t[key, "prioq"], t[key, peer[j]]) " |"
    print line
  }
  print ""
  m = split(memoryPeers, peer, " ")
  header = "| heap bytes per queued entry at " entries " entries |"
  rule = "|---|"
  line = "| bytes |"
  for (j = 1; j <= m; j++) {
    header = header " " peer[j] " |"
    rule = rule "---|"
    line = line sprintf(" %.1f |", memory[peer[j]])
  }
  print header
  print rule
  print line
}
