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

// "S_OK", "E_QUEUE_FULL": a status's name, as prioq.h spells them all.
bool IsStatusName(const std::string& word) {
  if (word.size() < 3 || (word[0] != 'S' && word[0] != 'E') || word[1] != '_') return false;
  for (const char c : word) {
    if (!std::isupper(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The word after `directive` ("#define ") at the start of `line`, or "".
std::string NameAfter(const std::string& line, const std::string& directive) {
  if (line.compare(0, directive.size(), directive) != 0) return "";
  const std::size_t end = line.find_first_of(" \t(", directive.size());
  return line.substr(directive.size(), end == std::string::npos ? end : end - directive.size());
}

// Name -> meaning of each status the header defines; a status defined with
// no comment above it (or above its #ifndef guard) has an empty meaning.
std::map<std::string, std::string> StatusesOfHeader(std::ifstream& header) {
  std::map<std::string, std::string> statuses;
  std::string pending;  // the comment lines just read, joined
  std::string line;
  while (std::getline(header, line)) {
    if (line.compare(0, 2, "//") == 0) {
      const std::size_t text = line.compare(0, 3, "// ") == 0 ? 3 : 2;
      pending += (pending.empty() ? "" : " ") + line.substr(text);
    } else if (IsStatusName(NameAfter(line, "#ifndef "))) {
      continue;  // the comment above the guard is the status's
    } else {
      const std::string name = NameAfter(line, "#define ");
      if (IsStatusName(name)) statuses[name] = pending;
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
