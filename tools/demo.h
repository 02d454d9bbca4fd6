// `prioq demo`: producers and consumers on one bounded queue, with a check
// that every entry produced was consumed exactly once.

#ifndef PRIOQ_TOOLS_DEMO_H_
#define PRIOQ_TOOLS_DEMO_H_

#include <cstdint>
#include <iosfwd>

#include "prioq.h"

namespace prioq::tools {

struct DemoOptions {
  std::uint32_t producers = 4;
  std::uint32_t consumers = 4;
  std::uint32_t entries = 1000000;
  std::uint32_t limit = 512;
  std::uint32_t seed = 1;
  bool live = false;  // redraw one progress line instead of printing lines
};

// Runs the demonstration on `queue` (which must be fresh) and prints the
// progress and the summary to `out`. Returns true when the check passed.
bool RunDemo(CQueue& queue, const DemoOptions& options, std::ostream& out);

}  // namespace prioq::tools

#endif  // PRIOQ_TOOLS_DEMO_H_
