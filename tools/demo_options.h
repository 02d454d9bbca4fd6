// The options of `prioq demo`: each takes a decimal whole number in its own
// range, and anything else is refused with a message naming the option.

#ifndef PRIOQ_TOOLS_DEMO_OPTIONS_H_
#define PRIOQ_TOOLS_DEMO_OPTIONS_H_

#include <string>
#include <vector>

#include "tools/demo.h"

namespace prioq::tools {

enum class DemoRequest { kRun, kHelp, kRefused };

// Reads `args` (what follows `prioq demo`) into `options`. On kRefused,
// `problem` says which option was refused and why.
DemoRequest ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options,
                             std::string& problem);

// One line per option, with its meaning, range and default.
std::string DemoOptionsHelp();

}  // namespace prioq::tools

#endif  // PRIOQ_TOOLS_DEMO_OPTIONS_H_
