# Reads "name time" rows (time.txt, then memory.txt with bytes per entry)
# and prints markdown tables of prioq / peer.
function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "—" : sprintf("%.2f", a / b) }
FNR == 1 { file++ }
{
  n = split($1, part, "/")
  if (file == 2) { memory[part[2]] = $2; next }
  workload = part[1]
  peer = part[2]
  args = ""
  for (i = 3; i <= n; i++) if (part[i] !~ /_time$/) args = args (args == "" ? "" : "/") part[i]
  key = workload "/" args
  if (!(key in seen)) { seen[key]; order[++count] = key }
  t[key, peer] = $2
}
END {
  split("equal levels8 uniform ascending descending", pattern, " ")
  print "| workload | vs std | vs tbb | vs boost | vs boost-keyed |"
  print "|---|---|---|---|---|"
  for (i = 1; i <= count; i++) {
    key = order[i]
    split(key, k, "/")
    label = key
    if (k[1] == "SteadyState") label = "steady state, " k[2] " entries, " pattern[k[3] + 1]
    if (k[1] == "Threads") label = "threads: " k[2] (k[3] == 1 ? ", producers/consumers" : ", push+pop each")
    if (k[1] == "PopByKey" || k[1] == "RemoveByValue") label = k[1] " at " k[3] "% of " k[2]
    if (k[1] == "MarkNext") label = "MarkNext + RemoveByValue at " k[3] "% of " k[2] " (peers: Pop)"
    if (k[1] == "TwoPhase") label = "two-phase, " k[2] " entries, " pattern[k[3] + 1] ", 4 claims in flight (peers: Pop)"
    p = t[key, "prioq"]
    printf "| %s | %s | %s | %s | %s |\n", label, ratio(p, t[key, "std"]), ratio(p, t[key, "tbb"]),
           ratio(p, t[key, "boost"]), ratio(p, t[key, "boost-keyed"])
  }
  print ""
  print "| heap bytes per queued entry at 1,000,000 entries | prioq | std | tbb | boost | boost-keyed |"
  print "|---|---|---|---|---|---|"
  printf "| bytes | %.1f | %.1f | %.1f | %.1f | %.1f |\n", memory["prioq"], memory["std"], memory["tbb"],
         memory["boost"], memory["boost-keyed"]
}
