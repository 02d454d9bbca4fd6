// A C++14 host that includes prioq.hpp, or the one part of it named by
// PRIOQ_CXX14_HEADER, which need C++17: its build must stop at once, with
// the header's one message (expect_refused.cmake).

#if defined(PRIOQ_CXX14_HEADER)
#include PRIOQ_CXX14_HEADER
#else
#include "prioq.hpp"
#endif

int main() {
  return 0;
}
