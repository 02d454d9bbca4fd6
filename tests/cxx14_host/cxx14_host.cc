// A C++14 host that includes prioq.hpp, or the one part of it named by
// PRIOQ_CXX14_HEADER, which need C++17: its build must stop at once, with
// the header's one message (expect_refused.cmake), before the host's own
// code below, which names what the refused header would have declared.

#if defined(PRIOQ_CXX14_HEADER)
#include PRIOQ_CXX14_HEADER
#else
#include "prioq.hpp"
#endif

int main() {
  CQueue* queue = 0;
  if (FAILED(CreateQueue(&queue))) return 1;
  prioq::Queue owned(queue);
  return prioq::StatusName(prioq::Status(S_OK)).empty() ? 1 : 0;
}
