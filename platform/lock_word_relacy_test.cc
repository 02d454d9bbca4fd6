// The lock word under the queue on Linux (platform/lock_word.h), model-
// checked: the lock as the library compiles it, over a futex word of the
// checker's (support/relacy_sync.h). Holders increment a plain counter that the
// checker watches: two holders at once are a data race on it, a lost
// wakeup a deadlock, and the count at the end proves every take and
// release happened.
//
//   lock_word_relacy_test SCENARIO [exhaustive|random ITERATIONS]

#include <cstdint>

#include "platform/lock_word.h"
#include "support/relacy.h"
#include "support/relacy_scenarios.h"
#include "support/relacy_sync.h"

namespace prioq::model_check {
namespace {

using ModelLockWord = platform::BasicLockWord<RelacyFutexWord>;

// `kThreads` threads take the lock `kRounds` times each.
template <typename Test, rl::thread_id_t kThreads, int kRounds>
struct Holders : rl::test_suite<Test, kThreads> {
  ModelLockWord lock;
  rl::var<int> held;
  void before() { held(RL_INFO) = 0; }
  void thread(unsigned) {
    for (int round = 0; round < kRounds; ++round) {
      lock.Acquire();
      held(RL_INFO) = held(RL_INFO) + 1;
      lock.Release();
    }
  }
  void after() { RL_ASSERT(held(RL_INFO) == static_cast<int>(kThreads) * kRounds); }
};

struct TwoHoldersTwice : Holders<TwoHoldersTwice, 2, 2> {};
struct ThreeHoldersTwice : Holders<ThreeHoldersTwice, 3, 2> {};

}  // namespace
}  // namespace prioq::model_check

int main(int argc, char** argv) {
  using namespace prioq::model_check;
  Scenarios scenarios;
  scenarios.Add<TwoHoldersTwice>("TwoHoldersTwice");
  scenarios.Add<ThreeHoldersTwice>("ThreeHoldersTwice");
  return scenarios.Run(argc, argv);
}
