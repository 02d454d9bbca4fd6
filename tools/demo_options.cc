/*
 * Turns the words after the subcommand into a DemoOptions, working from one table of option rows.
 * ParseDemoOptions looks up each name, checks the word after it against the row's range and stores
 * the number through the row's member pointer. The refusal messages and the help text take their
 * ranges from the same rows, so a new numeric option needs a field in DemoOptions and a row here,
 * but no new parsing code.
 */
#include "tools/demo_options.h"

#include <cstdint>
#include <cstdio>

namespace prioq::tools {
namespace {

struct Option {
  const char* name;
  // A member pointer lets one row both store into the caller's options and read the default from a
  // fresh DemoOptions.
  std::uint32_t DemoOptions::*field;
  std::uint32_t least;
  std::uint32_t most;
  const char* meaning;
};

// Threads are capped at what a demonstration needs; entries at what a run
// of a few seconds handles, each costing two bytes of bookkeeping.
const Option kOptions[] = {
    {"--producers", &DemoOptions::producers, 1, 256, "producer threads"},
    {"--consumers", &DemoOptions::consumers, 1, 256, "consumer threads"},
    {"--entries", &DemoOptions::entries, 1, 10000000, "entries to produce"},
    {"--limit", &DemoOptions::limit, 1, 0xFFFFFFFFu, "the queue's limit of entries"},
    {"--seed", &DemoOptions::seed, 1, 0xFFFFFFFFu, "seed of the random priorities and choices"},
};

const Option* FindOption(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Decimal digits only, with no sign; false when `text` is anything else or
// lies outside [least, most].
bool ParseInRange(const std::string& text, std::uint32_t least, std::uint32_t most,
                  std::uint32_t& result) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps `value` within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot overflow however long the text is. With a `most` of 256, "2570"
    // is refused at 257.
    if (value > most) return false;
  }
  if (value < least) return false;
  result = static_cast<std::uint32_t>(value);
  return true;
}

std::string Range(const Option& option) {
  return std::to_string(option.least) + " to " + std::to_string(option.most);
}

}  // namespace

DemoRequest ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options,
                             std::string& problem) {
  // Words go in pairs, so `--help` counts only where a name belongs: `--seed --help` is refused as
  // a bad value. A repeated option keeps its last value, and options ahead of a refused one are
  // already stored.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (args[i] == "--help") return DemoRequest::kHelp;
    const Option* option = FindOption(args[i]);
    if (option == nullptr) {
      problem = "demo: unknown option '" + args[i] + "'";
      return DemoRequest::kRefused;
    }
    if (i + 1 == args.size()) {
      problem =
          std::string("demo: ") + option->name + " needs a whole number from " + Range(*option);
      return DemoRequest::kRefused;
    }
    if (!ParseInRange(args[i + 1], option->least, option->most, options.*option->field)) {
      problem = std::string("demo: ") + option->name + " takes a whole number from " +
                Range(*option) + ", not '" + args[i + 1] + "'";
      return DemoRequest::kRefused;
    }
  }
  return DemoRequest::kRun;
}

std::string DemoOptionsHelp() {
  const DemoOptions defaults;
  std::string text;
  for (const Option& option : kOptions) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-15s %s, %s (default %u)\n",
                  (std::string(option.name) + " N").c_str(), option.meaning, Range(option).c_str(),
                  defaults.*option.field);
    text += line;
  }
  return text;
}

}  // namespace prioq::tools
