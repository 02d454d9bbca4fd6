// prioq: a host program for the prioq library. It loads the library at run
// time, exactly as a customer's program does, and offers a scriptable shell
// over one queue and a producer/consumer demonstration.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "prioq.hpp"
#include "tools/demo.h"
#include "tools/demo_options.h"
#include "tools/shell.h"

#if defined(_WIN32)
#include <io.h>
#define PRIOQ_ISATTY _isatty
#define PRIOQ_FILENO(stream) _fileno(stream)
#else
#include <unistd.h>
#define PRIOQ_ISATTY isatty
#define PRIOQ_FILENO(stream) fileno(stream)
#endif

namespace {

using prioq::tools::DemoOptions;

constexpr int kUsageError = 2;

const char kMainHelp[] =
    "usage: prioq [--library PATH] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  shell [FILE]   run queue operations, one per line, from FILE or standard input\n"
    "  demo           producers and consumers on one bounded queue, with a closing check\n"
    "\n"
    "Options:\n"
    "  --library PATH  the prioq library to load (default: the one beside this program,\n"
    "                  else the one in the installed library directory, such as ../lib)\n"
    "  --help          this text; 'prioq COMMAND --help' describes a command\n";

const char kShellHelp[] =
    "usage: prioq shell [--library PATH] [FILE]\n"
    "\n"
    "Creates one queue and runs the operations in FILE, or on standard input (with a\n"
    "prompt when it is a terminal). Each operation prints one line: the status name\n"
    "and the value handed back ('S_OK 20', 'E_QUEUE_EMPTY'), 'true'/'false' for IsEmpty,\n"
    "the number for GetMaxSize, 'ok' for SetMaxSize and Close. A bad line is reported\n"
    "on standard error with its line number and runs nothing; the lines after it still\n"
    "run, and the exit status is then 1.\n"
    "\n";

const char kDemoHelp[] =
    "usage: prioq demo [--library PATH] [--producers N] [--consumers N] [--entries N]\n"
    "                  [--limit N] [--seed N]\n"
    "\n"
    "Producers push entries with random priorities into a queue with a limit, waiting\n"
    "while it is full. Consumers take them mostly in two phases (MarkNext, process,\n"
    "RemoveByValue), and also by Pop, PopNextUnmarked and PopByKey. Once the producers\n"
    "are done, the queue is closed and drained, and the summary checks that every entry\n"
    "pushed was consumed exactly once and that every call answered a status it may\n"
    "answer; each failed check is a 'check FAILED' line, and the exit status is then 1.\n"
    "\n"
    "Each N is a decimal whole number, without sign, in the option's range; any other\n"
    "value is refused (exit status 2).\n";

// `help` is the command whose --help describes what was refused.
int Usage(const std::string& problem, const std::string& help = "prioq --help") {
  std::cerr << "prioq: " << problem << "\n(see '" << help << "')\n";
  return kUsageError;
}

// Where the program looks for the library when --library names none: the
// file a build leaves beside the program, then, in an installation, the one
// in its library directory, PRIOQ_LIBRARY_FROM_PROGRAM relative to the
// program's (../lib).
std::vector<std::string> DefaultLibraryPaths() {
  const std::string beside = prioq::LibraryBesideProgram();
  std::vector<std::string> paths{beside};
#if defined(PRIOQ_LIBRARY_FROM_PROGRAM)
  const std::size_t slash = beside.find_last_of("/\\");
  paths.push_back(beside.substr(0, slash + 1) + PRIOQ_LIBRARY_FROM_PROGRAM +
                  beside.substr(slash + 1));
#endif
  return paths;
}

// The first of the default paths that exists, else the first of them, whose
// failure to load then gives the system's text.
std::string DefaultLibraryPath() {
  const std::vector<std::string> paths = DefaultLibraryPaths();
  for (const std::string& path : paths) {
    if (std::ifstream(path)) return path;
  }
  return paths.front();
}

// A library that did not load: the system's text and, when the program chose
// the path, every place it looked and how to name another.
void ReportUnloadedLibrary(const prioq::Library& library, bool chosenByProgram) {
  std::cerr << "prioq: " << library.error() << "\n";
  if (!chosenByProgram) return;
  std::cerr << "prioq: looked for the library in";
  const std::vector<std::string> paths = DefaultLibraryPaths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::cerr << (i == 0 ? " " : " and ") << paths[i];
  }
  std::cerr << "; name another with --library PATH\n";
}

// Creates a queue with the loaded library, runs `body` on it, deletes it.
template <typename Body>
int WithQueue(const std::string& libraryPath, Body body) {
  const prioq::Library library =
      prioq::Library::Load(libraryPath.empty() ? DefaultLibraryPath() : libraryPath);
  if (!library) {
    ReportUnloadedLibrary(library, libraryPath.empty());
    return kUsageError;
  }
  auto [created, queue] = library.CreateQueue();
  if (!created) {
    std::cerr << "prioq: CreateQueue failed: " << created.name() << "\n";
    return 1;
  }
  const int status = body(*queue);
  if (const prioq::Status deleted = queue.Delete(); !deleted) {
    std::cerr << "prioq: DeleteQueue failed: " << deleted.name() << "\n";
    return 1;
  }
  return status;
}

int RunShellCommand(const std::string& libraryPath, const std::vector<std::string>& args) {
  std::string file;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      std::cout << kShellHelp << prioq::tools::ShellHelp();
      return 0;
    }
    if (!file.empty() || (arg.size() > 1 && arg[0] == '-')) {
      return Usage("shell: unexpected argument '" + arg + "'", "prioq shell --help");
    }
    file = arg;
  }
  std::ifstream script;
  if (!file.empty()) {
    script.open(file);
    if (!script) {
      std::cerr << "prioq: cannot open " << file << "\n";
      return kUsageError;
    }
  }
  std::istream& in = file.empty() ? std::cin : script;
  prioq::tools::ShellOptions options;
  options.prompt = file.empty() && PRIOQ_ISATTY(PRIOQ_FILENO(stdin));
  return WithQueue(libraryPath, [&](CQueue& queue) {
    const int badLines = prioq::tools::RunShell(queue, in, std::cout, std::cerr, options);
    return badLines == 0 ? 0 : 1;
  });
}

int RunDemoCommand(const std::string& libraryPath, const std::vector<std::string>& args) {
  DemoOptions options;
  std::string problem;
  switch (prioq::tools::ParseDemoOptions(args, options, problem)) {
    case prioq::tools::DemoRequest::kHelp:
      std::cout << kDemoHelp << "\n" << prioq::tools::DemoOptionsHelp();
      return 0;
    case prioq::tools::DemoRequest::kRefused:
      return Usage(problem, "prioq demo --help");
    case prioq::tools::DemoRequest::kRun:
      break;
  }
  options.live = PRIOQ_ISATTY(PRIOQ_FILENO(stdout));
  return WithQueue(libraryPath, [&](CQueue& queue) {
    return prioq::tools::RunDemo(queue, options, std::cout) ? 0 : 1;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string libraryPath;
  std::string command;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--library") {
      if (i + 1 == args.size()) return Usage("--library needs a path");
      libraryPath = args[++i];
    } else if (command.empty() && args[i] == "--help") {
      std::cout << kMainHelp;
      return 0;
    } else if (command.empty()) {
      command = args[i];
    } else {
      rest.push_back(args[i]);
    }
  }
  if (command == "shell") return RunShellCommand(libraryPath, rest);
  if (command == "demo") return RunDemoCommand(libraryPath, rest);
  if (command.empty()) return Usage("no command given");
  return Usage("unknown command '" + command + "'");
}
