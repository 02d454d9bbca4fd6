// Runs one model-checked scenario by name, as a test command gives it:
//   PROGRAM SCENARIO exhaustive          every order of the threads' accesses
//   PROGRAM SCENARIO random ITERATIONS   that many orders, drawn at random
// Exits 0 when the checker finds nothing, 1 with its report and the
// failing history when it finds a fault, 2 on a bad command line.

#ifndef PRIOQ_TESTS_SUPPORT_RELACY_SCENARIOS_H_
#define PRIOQ_TESTS_SUPPORT_RELACY_SCENARIOS_H_

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/relacy.h"

namespace prioq::model_check {

class Scenarios {
 public:
  template <typename Test>
  void Add(const char* name) {
    scenarios_.push_back(Scenario{name, &Simulate<Test>});
  }

  int Run(int argc, char** argv) const {
    if (argc < 3) return Usage(argv[0]);
    rl::test_params params;
    if (std::strcmp(argv[2], "exhaustive") == 0 && argc == 3) {
      params.search_type = rl::sched_full;
    } else if (std::strcmp(argv[2], "random") == 0 && argc == 4) {
      params.search_type = rl::sched_random;
      params.iteration_count = std::strtoul(argv[3], nullptr, 10);
      if (params.iteration_count == 0) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
    for (const Scenario& scenario : scenarios_) {
      if (std::strcmp(scenario.name, argv[1]) == 0) return scenario.run(params) ? 0 : 1;
    }
    std::fprintf(stderr, "no scenario named %s\n", argv[1]);
    return Usage(argv[0]);
  }

 private:
  struct Scenario {
    const char* name;
    bool (*run)(rl::test_params&);
  };

  template <typename Test>
  static bool Simulate(rl::test_params& params) {
    return rl::simulate<Test>(params);
  }

  int Usage(const char* program) const {
    std::fprintf(stderr, "usage: %s SCENARIO exhaustive | SCENARIO random ITERATIONS\n", program);
    std::fprintf(stderr, "scenarios:");
    for (const Scenario& scenario : scenarios_) std::fprintf(stderr, " %s", scenario.name);
    std::fprintf(stderr, "\n");
    return 2;
  }

  std::vector<Scenario> scenarios_;
};

}  // namespace prioq::model_check

#endif  // PRIOQ_TESTS_SUPPORT_RELACY_SCENARIOS_H_
