// A C++17 host of one part of the installed helpers, alone: the status
// names, which need no queue and no loader.

#include <cstdio>
#include <prioq_status.hpp>

int main() {
  if (prioq::StatusName(E_QUEUE_EMPTY) != "E_QUEUE_EMPTY") return 1;
  if (prioq::ErrorCode(E_OUTOFMEMORY) != std::errc::not_enough_memory) return 1;
  std::puts("status names: ok");
  return 0;
}
