# Plots from the data files bench/report.sh writes, each a header line of
# peer names over columns of values; called with
#   gnuplot -e "results='DIR'; plots='DIR'; series='steady_equal ... threads_pairs ...'" plots.gp
set terminal pngcairo noenhanced size 800,500 font ",10"
set key top left autotitle columnheader
set grid
set logscale x 2
do for [name in series] {
  file = sprintf("%s/%s.dat", results, name)
  set output sprintf("%s/%s.png", plots, name)
  if (name[1:7] eq "steady_") {
    set logscale y 10
    set xlabel "entries in the queue"
    set ylabel "ns per operation (push or pop)"
    set title sprintf("One thread, steady state, %s priorities", name[8:])
  } else {
    unset logscale y
    set xlabel "threads (total work constant)"
    set ylabel "million operations per second"
    set title sprintf("Threads sharing the work: %s", name[9:])
  }
  plot for [column = 2:*] file using 1:column with linespoints
}
