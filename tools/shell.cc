/*
 * Reads queue operations as text, one per line, runs them on a CQueue and prints one result line
 * for each. RunShell splits a line into words, ParseCall checks them against the table in
 * Operations() and fills a Call, and Execute makes the queue call and formats its outcome. Parsing
 * finishes before the queue is touched, so a refused line has no effect on it. Problems travel
 * back as strings, with an empty string meaning success. The table also supplies the usage texts
 * for the messages and the help.
 */
#include "tools/shell.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "prioq.hpp"

namespace prioq::tools {
namespace {

enum class Argument { kKey, kValue, kPriority, kLimit, kOut };

enum class Operation {
  kPush,
  kPop,
  kPopByKey,
  kSetMaxSize,
  kGetMaxSize,
  kIsEmpty,
  kRemoveByValue,
  kMarkNext,
  kPopNextUnmarked,
  kPopByKeyIfUnmarked,
  kClose,
};

// One row of the operation table. An out-pointer must be the last entry of `arguments`, because
// handsBack() and ParseCall look for it only there.
struct OperationSpec {
  Operation operation;
  const char* name;
  std::vector<Argument> arguments;
  const char* usage;

  // Operations with an out-pointer hand a value back on success.
  bool handsBack() const { return !arguments.empty() && arguments.back() == Argument::kOut; }
};

const std::vector<OperationSpec>& Operations() {
  using A = Argument;
  using O = Operation;
  // Built once, on the first call, and never changed afterwards, so the pointers into it that
  // FindOperation returns and Call keeps stay valid. A new operation needs a row here and a case
  // in Invoke.
  static const std::vector<OperationSpec> kOperations = {
      {O::kPush, "Push", {A::kKey, A::kValue, A::kPriority}, "Push KEY VALUE PRIORITY"},
      {O::kPop, "Pop", {A::kOut}, "Pop [null]"},
      {O::kPopByKey, "PopByKey", {A::kKey, A::kOut}, "PopByKey KEY [null]"},
      {O::kSetMaxSize, "SetMaxSize", {A::kLimit}, "SetMaxSize LIMIT"},
      {O::kGetMaxSize, "GetMaxSize", {}, "GetMaxSize"},
      {O::kIsEmpty, "IsEmpty", {}, "IsEmpty"},
      {O::kRemoveByValue, "RemoveByValue", {A::kValue}, "RemoveByValue VALUE"},
      {O::kMarkNext, "MarkNext", {A::kOut}, "MarkNext [null]"},
      {O::kPopNextUnmarked, "PopNextUnmarked", {A::kOut}, "PopNextUnmarked [null]"},
      {O::kPopByKeyIfUnmarked,
       "PopByKeyIfUnmarked",
       {A::kKey, A::kOut},
       "PopByKeyIfUnmarked KEY [null]"},
      {O::kClose, "Close", {}, "Close"},
  };
  return kOperations;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  // Both texts must end together; otherwise "Po" would match "Pop".
  return i == a.size() && b[i] == '\0';
}

const OperationSpec* FindOperation(const std::string& word) {
  for (const OperationSpec& spec : Operations()) {
    if (EqualsIgnoringCase(word, spec.name)) return &spec;
  }
  return nullptr;
}

// A number as the shell reads it: an optional sign, then decimal digits or
// "0x"/"0X" and hex digits. Its magnitude saturates, so that a number too big
// for any argument still reads as a number that does not fit.
struct Number {
  bool negative = false;
  unsigned long long magnitude = 0;
};

constexpr unsigned long long kSaturated = 0x100000000ull;  // above every argument's range

int DigitValue(unsigned char c, int base) {
  if (std::isdigit(c)) return c - '0';
  // Letters are lowered first, so 'f' and 'F' both give 'f' - 'a' + 10 = 15.
  if (base == 16 && std::isxdigit(c)) return std::tolower(c) - 'a' + 10;
  return -1;
}

// False when `word` is not a number at all.
bool ParseNumber(const std::string& word, Number& number) {
  std::size_t at = 0;
  if (at < word.size() && (word[at] == '-' || word[at] == '+')) {
    number.negative = word[at] == '-';
    ++at;
  }
  int base = 10;
  // The prefix counts only after the sign, and `at` never exceeds the size, so the subtraction
  // cannot wrap. A lone "0" stays decimal.
  if (word.size() - at > 1 && word[at] == '0' && (word[at + 1] == 'x' || word[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  // Refuses an empty word, a bare sign and a bare "0x", none of which has a digit left to read.
  if (at == word.size()) return false;
  for (; at < word.size(); ++at) {
    const int digit = DigitValue(static_cast<unsigned char>(word[at]), base);
    if (digit < 0) return false;
    number.magnitude =
        number.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Clamping after each digit bounds the next step at 0x100000000 * 16 + 15, well inside 64
    // bits. Once the limit is reached, further digits leave the magnitude there, and the range
    // checks in ParseArgument then refuse it.
    if (number.magnitude > kSaturated) number.magnitude = kSaturated;
  }
  return true;
}

// A parsed line, ready for Invoke. Only the fields named by the operation's arguments are filled
// in; the others keep their zeros.
struct Call {
  const OperationSpec* spec = nullptr;
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  std::uint32_t limit = 0;
  std::int32_t priority = 0;
  bool nullOut = false;
};

const char* ArgumentName(Argument argument) {
  switch (argument) {
    case Argument::kKey:
      return "key";
    case Argument::kValue:
      return "value";
    case Argument::kPriority:
      return "priority";
    case Argument::kLimit:
      return "limit";
    case Argument::kOut:
      return "out-pointer";
  }
  return "argument";
}

// Reads one argument into `call`; on failure returns the problem.
std::string ParseArgument(Argument argument, const std::string& word, Call& call) {
  // Handled before the number parsing, since this argument is a word and not a number.
  if (argument == Argument::kOut) {
    if (EqualsIgnoringCase(word, "null")) {
      call.nullOut = true;
      return "";
    }
    return "unexpected word '" + word + "': only 'null' may stand in place of the out-pointer";
  }
  Number number;
  if (!ParseNumber(word, number)) {
    return std::string("the ") + ArgumentName(argument) + " '" + word +
           "' is not a decimal or 0x-hex number";
  }
  if (argument == Argument::kPriority) {
    // The negative side reaches one further: "-0x80000000" fits, while "0x80000000" does not.
    const unsigned long long bound = number.negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (number.magnitude > bound) {
      return "the priority '" + word + "' does not fit a signed 32-bit integer";
    }
    // Negation happens in a wider type because 2147483648, the magnitude of the lowest priority,
    // is not itself a valid int32_t.
    const auto magnitude = static_cast<long long>(number.magnitude);
    call.priority = static_cast<std::int32_t>(number.negative ? -magnitude : magnitude);
    return "";
  }
  // "-0" passes as zero; any other negative number is refused instead of wrapping round to a large
  // unsigned one.
  if (number.magnitude > 0xFFFFFFFFull || (number.negative && number.magnitude != 0)) {
    return std::string("the ") + ArgumentName(argument) + " '" + word +
           "' does not fit an unsigned 32-bit integer";
  }
  const auto word32 = static_cast<std::uint32_t>(number.magnitude);
  if (argument == Argument::kKey) call.key = word32;
  if (argument == Argument::kValue) call.value = word32;
  if (argument == Argument::kLimit) call.limit = word32;
  return "";
}

// Needs at least one word, which RunShell ensures by skipping blank lines. Returns the first
// problem found, or an empty string when `call` is complete.
std::string ParseCall(const std::vector<std::string>& words, Call& call) {
  call.spec = FindOperation(words[0]);
  if (call.spec == nullptr) {
    return "unknown operation '" + words[0] + "' (type 'help' for the list)";
  }
  const std::vector<Argument>& arguments = call.spec->arguments;
  const bool optionalOut = !arguments.empty() && arguments.back() == Argument::kOut;
  // A trailing out-pointer may be left out. PopByKey lists two arguments and requires one, so
  // "PopByKey 7" and "PopByKey 7 null" are both accepted, while "PopByKey" alone is refused.
  const std::size_t required = arguments.size() - (optionalOut ? 1 : 0);
  const std::size_t given = words.size() - 1;
  if (given > arguments.size()) {
    // words[0] is the operation's name, so this index is the first word beyond the arguments.
    return "unexpected word '" + words[arguments.size() + 1] + "'; usage: " + call.spec->usage;
  }
  if (given < required) {
    return std::string(call.spec->name) + " needs " + std::to_string(required) + " argument" +
           (required == 1 ? "" : "s") + ", got " + std::to_string(given) +
           "; usage: " + call.spec->usage;
  }
  // Stops at the words given, so an omitted out-pointer leaves `nullOut` false and Execute passes
  // a real address.
  for (std::size_t i = 0; i < given; ++i) {
    std::string problem = ParseArgument(arguments[i], words[i + 1], call);
    if (!problem.empty()) return problem;
  }
  return "";
}

// Runs a parsed call; returns its status, or its answer for the operations
// that cannot fail.
HRESULT Invoke(CQueue& queue, const Call& call, std::uint32_t* out, std::string& answer) {
  switch (call.spec->operation) {
    case Operation::kPush:
      return queue.Push(call.key, call.value, call.priority);
    case Operation::kPop:
      return queue.Pop(out);
    case Operation::kPopByKey:
      return queue.PopByKey(call.key, out);
    case Operation::kSetMaxSize:
      queue.SetMaxSize(call.limit);
      answer = "ok";
      break;
    case Operation::kGetMaxSize:
      answer = std::to_string(queue.GetMaxSize());
      break;
    case Operation::kIsEmpty:
      answer = queue.IsEmpty() ? "true" : "false";
      break;
    case Operation::kRemoveByValue:
      return queue.RemoveByValue(call.value);
    case Operation::kMarkNext:
      return queue.MarkNext(out);
    case Operation::kPopNextUnmarked:
      return queue.PopNextUnmarked(out);
    case Operation::kPopByKeyIfUnmarked:
      return queue.PopByKeyIfUnmarked(call.key, out);
    case Operation::kClose:
      queue.Close();
      answer = "ok";
      break;
  }
  // Reached only by the operations that set `answer`; Execute prints that text and ignores this
  // status.
  return S_OK;
}

// Runs a parsed call and returns its one line of output.
std::string Execute(CQueue& queue, const Call& call) {
  std::uint32_t value = 0;
  std::uint32_t* out = call.nullOut ? nullptr : &value;
  std::string answer;
  const HRESULT status = Invoke(queue, call, out, answer);
  if (!answer.empty()) return answer;
  std::string line = StatusName(status);
  // `value` starts at 0, so without the status test a failed call that wrote nothing would show a
  // 0 that looks like an entry.
  if (status == S_OK && call.spec->handsBack() && out != nullptr) {
    line += " " + std::to_string(value);
  }
  return line;
}

std::vector<std::string> SplitWords(const std::string& line) {
  // Without a '#', find gives npos and substr keeps the whole line. The mark need not follow a
  // space: "Pop#x" is read as "Pop".
  std::istringstream stream(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

}  // namespace

std::string ShellHelp() {
  std::string text =
      "One operation per line: its name, then its arguments, separated by spaces or tabs.\n"
      "'#' starts a comment that runs to the end of the line; blank lines are skipped.\n"
      "\n"
      "Names: an operation's whole name, in any case ('push', 'PUSH'); no abbreviation\n"
      "('Po') and no other spelling is an operation. 'null', in any case, in place of the\n"
      "out-pointer passes a null pointer; no other word may stand there.\n"
      "\n"
      "Numbers: an optional sign ('+' or '-'), then decimal digits ('42'; '007' is 7: no\n"
      "octal) or '0x' or '0X' and hex digits in any case ('0x1f', '0X1F'). So '+7' is 7 and\n"
      "'-0x10' is -16. A number must fit its argument, or the line is refused:\n"
      "  KEY, VALUE, LIMIT  0 to 4294967295 (0xFFFFFFFF), so '-1' does not fit; LIMIT 0\n"
      "                     lifts the limit\n"
      "  PRIORITY           -2147483648 to 2147483647; hex gives the magnitude, not the\n"
      "                     bits: '-0x80000000' fits, '0xFFFFFFFF' does not\n"
      "\n"
      "Operations:\n";
  for (const OperationSpec& spec : Operations()) text += std::string("  ") + spec.usage + "\n";
  text += "  help\n";
  return text;
}

int RunShell(CQueue& queue, std::istream& in, std::ostream& out, std::ostream& err,
             const ShellOptions& options) {
  int badLines = 0;
  std::string line;
  // The count advances on `continue` too, so blank, comment and refused lines are numbered and the
  // messages match the lines of a script.
  for (int number = 1;; ++number) {
    // Flushed so that the prompt is visible before getline waits for input.
    if (options.prompt) out << "prioq> " << std::flush;
    if (!std::getline(in, line)) break;
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    // `help` has no row in the operation table, so it must be caught before ParseCall, which would
    // call it unknown.
    if (EqualsIgnoringCase(words[0], "help")) {
      if (words.size() == 1) {
        out << ShellHelp();
        continue;
      }
      err << "line " << number << ": unexpected word '" << words[1] << "'; usage: help\n";
      ++badLines;
      continue;
    }
    // A fresh Call for each line keeps a "null" or a number from carrying over to the next one.
    Call call;
    const std::string problem = ParseCall(words, call);
    if (!problem.empty()) {
      err << "line " << number << ": " << problem << "\n";
      ++badLines;
      continue;
    }
    // A failing status from the queue is ordinary output and does not count as a bad line.
    out << Execute(queue, call) << "\n";
  }
  // End of input leaves the cursor after the last prompt; this ends that line.
  if (options.prompt) out << "\n";
  return badLines;
}

}  // namespace prioq::tools
