# Plots from the data files bench/report.sh writes; called with
#   gnuplot -e "results='DIR'; plots='DIR'" plots.gp
set terminal pngcairo noenhanced size 800,500 font ",10"
set key top left
set grid
set logscale x 2
set logscale y 10
set xlabel "entries in the queue"
set ylabel "ns per operation (push or pop)"
do for [pattern in "equal levels8 uniform ascending descending"] {
  set output sprintf("%s/steady_%s.png", plots, pattern)
  set title sprintf("One thread, steady state, %s priorities", pattern)
  file = sprintf("%s/steady_%s.dat", results, pattern)
  plot file using 1:2 with linespoints title "prioq", \
       file using 1:3 with linespoints title "std::priority_queue + mutex", \
       file using 1:4 with linespoints title "oneTBB concurrent_priority_queue", \
       file using 1:5 with linespoints title "Boost.Heap d_ary_heap + mutex"
}
unset logscale y
set xlabel "threads (total work constant)"
set ylabel "million operations per second"
do for [split = 0:1] {
  set output sprintf("%s/threads_%s.png", plots, split == 0 ? "pairs" : "producers_consumers")
  set title split == 0 ? "Each thread pushes and pops in turn" : "Half the threads produce, half consume"
  file = sprintf("%s/threads_%d.dat", results, split)
  plot file using 1:2 with linespoints title "prioq", \
       file using 1:3 with linespoints title "std::priority_queue + mutex", \
       file using 1:4 with linespoints title "oneTBB concurrent_priority_queue", \
       file using 1:5 with linespoints title "Boost.Heap d_ary_heap + mutex"
}
