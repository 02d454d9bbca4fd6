// A C++14 host that includes prioq.hpp, which needs C++17: its build must
// stop at once, with the header's one message (expect_refused.cmake).

#include "prioq.hpp"

int main() {
  return 0;
}
