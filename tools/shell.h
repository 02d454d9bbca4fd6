// `prioq shell`: runs interface operations written one per line.

#ifndef PRIOQ_TOOLS_SHELL_H_
#define PRIOQ_TOOLS_SHELL_H_

#include <iosfwd>
#include <string>

#include "prioq.h"

namespace prioq::tools {

struct ShellOptions {
  bool prompt = false;  // print a prompt before each line (interactive use)
};

// Runs every line of `in` against `queue`, one result line each to `out`,
// problems to `err` as "line N: ...". Returns the number of bad lines.
int RunShell(CQueue& queue, std::istream& in, std::ostream& out, std::ostream& err,
             const ShellOptions& options);

// The text of the shell's `help` command.
std::string ShellHelp();

}  // namespace prioq::tools

#endif  // PRIOQ_TOOLS_SHELL_H_
