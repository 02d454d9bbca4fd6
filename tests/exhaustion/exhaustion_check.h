// The real-exhaustion check that the host programs of this folder run: fill
// a queue until Push is refused for want of memory, and prove that the
// refusal is E_OUTOFMEMORY, that CreateQueue answers soundly at that moment,
// that half the entries come back in order, and that DeleteQueue gives the
// memory of the rest back, so that a second queue fills to at least 95% of
// the first and drains in order too.
//
// Entries are pushed with descending priorities, so that each one is
// appended at the tail and filling stays linear however long the queue.
//
// It uses nothing of the C or C++ library, so that hosts with no C++ runtime
// at all (a freestanding MSVC-ABI program, a Linux program linked without
// libstdc++) run the very same code. Nothing is printed while memory is
// exhausted: failed checks are kept and reported once it has been given back.

#ifndef PRIOQ_TESTS_EXHAUSTION_EXHAUSTION_CHECK_H_
#define PRIOQ_TESTS_EXHAUSTION_EXHAUSTION_CHECK_H_

#include "prioq.h"

namespace prioq::testing {

// What a host program supplies: the library's entry points as it found them,
// a way to print, and a millisecond clock (which may wrap).
struct ExhaustionHost {
  PFN_CREATE_QUEUE createQueue;
  PFN_DELETE_QUEUE deleteQueue;
  void (*write)(const char* text);
  std::uint32_t (*milliseconds)();
};

class ExhaustionCheck {
 public:
  explicit ExhaustionCheck(const ExhaustionHost& host) : host_(host) {}

  // Runs the check, prints what it measured and a last line
  // "exhaustion: P passed, F failed", and returns F.
  unsigned Run() {
    Phase fill;
    Phase takeBack;
    Phase refill;
    Phase drain;

    CQueue* first = NewQueue();
    if (first == nullptr) return Finish(fill, takeBack, refill, drain);
    Start(fill);
    fill.entries = Fill(first);
    Stop(fill);
    // Far fewer entries than memory holds would mean a refusal of another kind.
    Check(fill.entries >= kLeastEntries, "the first queue filled memory", __LINE__);
    CheckCreateQueueAtExhaustion();

    Start(takeBack);
    takeBack.entries = fill.entries / 2;
    Check(TakeBackInOrder(first, takeBack.entries), "half the entries came back in order",
          __LINE__);
    Check(host_.deleteQueue(first) == S_OK, "DeleteQueue freed the queue with the rest", __LINE__);
    Stop(takeBack);

    CQueue* second = NewQueue();
    if (second == nullptr) return Finish(fill, takeBack, refill, drain);
    Start(refill);
    refill.entries = Fill(second);
    Stop(refill);
    Check(refill.entries >= fill.entries - fill.entries / 20,
          "the second queue filled to 95% of the first", __LINE__);

    Start(drain);
    drain.entries = refill.entries;
    Check(TakeBackInOrder(second, drain.entries), "every entry came back in order", __LINE__);
    std::uint32_t value = 0;
    Check(second->Pop(&value) == E_QUEUE_EMPTY && second->IsEmpty(), "the drained queue is empty",
          __LINE__);
    Check(host_.deleteQueue(second) == S_OK, "DeleteQueue freed the drained queue", __LINE__);
    Stop(drain);
    return Finish(fill, takeBack, refill, drain);
  }

 private:
  // Fewer than this would not have exhausted even a 32-bit address space.
  static constexpr std::uint32_t kLeastEntries = 1000000;
  static constexpr int kKeptFailures = 8;

  struct Phase {
    std::uint32_t entries = 0;
    std::uint32_t started = 0;
    std::uint32_t milliseconds = 0;
  };

  struct Failure {
    const char* what;
    int line;
  };

  static std::int32_t PriorityOf(std::uint32_t index) {
    return INT32_MAX - static_cast<std::int32_t>(index & 0x7FFFFFFFu);
  }

  void Start(Phase& phase) { phase.started = host_.milliseconds(); }
  void Stop(Phase& phase) { phase.milliseconds = host_.milliseconds() - phase.started; }

  void Check(bool ok, const char* what, int line) {
    if (ok) {
      ++passed_;
      return;
    }
    if (failed_ < kKeptFailures) failures_[failed_] = {what, line};
    ++failed_;
  }

  CQueue* NewQueue() {
    CQueue* queue = nullptr;
    Check(host_.createQueue(&queue) == S_OK && queue != nullptr, "CreateQueue made a queue",
          __LINE__);
    return queue;
  }

  // Pushes entries 0, 1, 2... until Push refuses one, checks that the refusal
  // is for want of memory, and returns how many were queued.
  std::uint32_t Fill(CQueue* queue) {
    std::uint32_t count = 0;
    HRESULT status;
    while ((status = queue->Push(count, count, PriorityOf(count))) == S_OK) ++count;
    Check(status == E_OUTOFMEMORY, "Push at exhaustion answered E_OUTOFMEMORY", __LINE__);
    Check(!queue->IsEmpty(), "the refused Push left the queue as it was", __LINE__);
    return count;
  }

  // Pops `count` entries, which must be 0, 1, 2... in that order.
  static bool TakeBackInOrder(CQueue* queue, std::uint32_t count) {
    for (std::uint32_t expected = 0; expected < count; ++expected) {
      std::uint32_t value = 0;
      if (queue->Pop(&value) != S_OK || value != expected) return false;
    }
    return true;
  }

  // With no memory left, CreateQueue either answers E_OUTOFMEMORY and leaves
  // the caller's pointer alone, or (when a block small enough for a queue is
  // still free) hands back a queue that works.
  void CheckCreateQueueAtExhaustion() {
    static char sentinel;
    CQueue* const untouched = reinterpret_cast<CQueue*>(&sentinel);
    CQueue* queue = untouched;
    const HRESULT status = host_.createQueue(&queue);
    if (status == E_OUTOFMEMORY) {
      createAtExhaustion_ = "E_OUTOFMEMORY, pointer untouched";
      Check(queue == untouched, "a refused CreateQueue left the pointer alone", __LINE__);
      return;
    }
    createAtExhaustion_ = "S_OK, a working queue";
    Check(status == S_OK && queue != untouched, "CreateQueue at exhaustion", __LINE__);
    if (status != S_OK) return;
    Check(queue->IsEmpty(), "a queue made at exhaustion starts empty", __LINE__);
    const HRESULT pushed = queue->Push(7, 70, 0);
    std::uint32_t value = 0;
    Check(pushed == E_OUTOFMEMORY || (pushed == S_OK && queue->Pop(&value) == S_OK && value == 70),
          "a queue made at exhaustion works", __LINE__);
    Check(host_.deleteQueue(queue) == S_OK, "DeleteQueue of a queue made at exhaustion", __LINE__);
  }

  void WriteNumber(std::uint32_t number) {
    char digits[12];
    int at = 11;
    digits[at] = '\0';
    do {
      digits[--at] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    host_.write(digits + at);
  }

  void WritePhase(const char* name, const Phase& phase) {
    host_.write(name);
    WriteNumber(phase.entries);
    host_.write(" entries in ");
    WriteNumber(phase.milliseconds);
    host_.write(" ms\n");
  }

  unsigned Finish(const Phase& fill, const Phase& takeBack, const Phase& refill,
                  const Phase& drain) {
    WritePhase("first fill: ", fill);
    host_.write("CreateQueue at exhaustion: ");
    host_.write(createAtExhaustion_);
    host_.write("\n");
    WritePhase("half taken back, the rest deleted: ", takeBack);
    WritePhase("second fill: ", refill);
    WritePhase("drain: ", drain);
    for (int i = 0; i < failed_ && i < kKeptFailures; ++i) {
      host_.write("FAILED line ");
      WriteNumber(static_cast<std::uint32_t>(failures_[i].line));
      host_.write(": ");
      host_.write(failures_[i].what);
      host_.write("\n");
    }
    host_.write("exhaustion: ");
    WriteNumber(static_cast<std::uint32_t>(passed_));
    host_.write(" passed, ");
    WriteNumber(static_cast<std::uint32_t>(failed_));
    host_.write(" failed\n");
    return static_cast<unsigned>(failed_);
  }

  ExhaustionHost host_;
  int passed_ = 0;
  int failed_ = 0;
  Failure failures_[kKeptFailures] = {};
  const char* createAtExhaustion_ = "not reached";
};

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_EXHAUSTION_EXHAUSTION_CHECK_H_
