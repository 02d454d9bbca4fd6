// Holds prioq_status.hpp to prioq.h, where each status is defined under the
// one-line comment that says what it means: every status prioq.h defines
// has exactly one entry in kStatuses, with its name, and a meaning in the
// same words (the comment's capital and full stop aside); kStatuses has no
// status prioq.h does not define. Each disagreement is a line of its own.
//
//   status_meanings_check PATH/TO/prioq.h

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "prioq_status.hpp"

namespace {

// A meaning without its first capital and its full stop, which a sentence
// in a comment has and a message does not.
std::string Plain(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Name -> meaning of each status the header defines; a status defined with
// no comment above it (or above its #ifndef guard) has an empty meaning.
std::map<std::string, std::string> StatusesOfHeader(std::ifstream& header) {
  static const std::regex comment(R"(^// ?(.*)$)");
  static const std::regex guard(R"(^#ifndef [SE]_[A-Z_]+\s*$)");
  static const std::regex status(R"(^#define ([SE]_[A-Z_]+)\s)");
  std::map<std::string, std::string> statuses;
  std::string pending;  // the comment lines just read, joined
  std::string line;
  std::smatch match;
  while (std::getline(header, line)) {
    if (std::regex_match(line, match, comment)) {
      pending += (pending.empty() ? "" : " ") + match[1].str();
    } else if (std::regex_match(line, guard)) {
      continue;  // the comment above the guard is the status's
    } else {
      if (std::regex_search(line, match, status)) statuses[match[1].str()] = pending;
      pending.clear();
    }
  }
  return statuses;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH/TO/prioq.h\n", argv[0]);
    return 2;
  }
  std::ifstream header(argv[1]);
  if (!header) {
    std::fprintf(stderr, "%s: cannot read it\n", argv[1]);
    return 2;
  }
  const std::map<std::string, std::string> defined = StatusesOfHeader(header);
  int faults = 0;
  const auto fault = [&faults](const std::string& text) {
    std::fprintf(stderr, "FAILED: %s\n", text.c_str());
    ++faults;
  };

  std::map<std::string, int> entries;
  for (const prioq::StatusInfo& info : prioq::kStatuses) {
    ++entries[info.name];
    const auto found = defined.find(info.name);
    if (found == defined.end()) {
      fault(std::string(info.name) + " is in kStatuses but prioq.h defines no such status");
    } else if (found->second.empty()) {
      fault(found->first + " has no one-line meaning above it in prioq.h");
    } else if (Plain(found->second) != Plain(info.meaning)) {
      fault(found->first + ": prioq.h means \"" + found->second + "\", kStatuses says \"" +
            info.meaning + "\"");
    }
  }
  for (const auto& [name, meaning] : defined) {
    const int count = entries.count(name) ? entries[name] : 0;
    if (count != 1) {
      fault(name + " is defined in prioq.h and has " + std::to_string(count) +
            " entries in kStatuses, not one");
    }
  }
  std::printf("%zu statuses in prioq.h, %zu in kStatuses, %d disagreements\n", defined.size(),
              std::size(prioq::kStatuses), faults);
  return faults == 0 ? 0 : 1;
}
