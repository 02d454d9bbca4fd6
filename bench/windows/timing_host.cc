// The Windows timing host: times the DLL the way a host loads it
// (LoadLibrary, then GetProcAddress of CreateQueue and DeleteQueue) against
// the heaps a host would otherwise write (peers.h), built with the same
// toolchain. Workloads, each a fixed number of operations:
//   steady-uniform  one thread pushes and pops in turn at a fixed queue
//                   size, priorities uniform over the 32-bit range
//   hold            the same with the deadlines of a timer queue, whose
//                   pushes land all through the queue (hold_priorities.h)
//   two-phase-hold  hold priorities with a few claims in flight: MarkNext,
//                   RemoveByValue of the oldest claim, a fresh Push; the
//                   peers, which cannot mark, Pop and Push
//   threads         several threads, each pushing and popping in turn,
//                   equal priorities, the total work fixed
// Each workload runs for every peer in turn, repeatedly, so that a change
// in the machine's load spreads over all of them; the host prints the
// median of each, tab-separated:
//
//   workload  size  peer  nanoseconds
//
// in nanoseconds per push and pop (per iteration in two-phase-hold; in
// threads, the elapsed time over all the pairs, threads' creation
// included), after a few lines "# key value" that say how it ran
// (repetitions, claims_in_flight, threads_fill). The single-thread
// workloads also check that every peer popped the very entries prioq did.
// Exit status 0, or 1 when an operation failed or a peer disagreed, 2 for
// a bad command line.
//
//   timing_host [--smoke]   --smoke: small sizes and a few operations once

#include <stddef.h>
#include <stdint.h>

#include "bench/hold_priorities.h"
#include "bench/windows/kernel32.h"
#include "bench/windows/peers.h"
#include "prioq.h"

namespace prioq::bench {
namespace {

// ---------------------------------------------------------------------------
// Output, without a C runtime to print with.

void Write(DWORD stream, const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), text, length, &written, nullptr);
}

void WriteNumber(DWORD stream, uint32_t number) {
  char digits[12];
  int at = 11;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  Write(stream, digits + at);
}

// One decimal place is as much as repeated runs agree on.
void WriteTenths(DWORD stream, double value) {
  const uint32_t tenths = value <= 0 ? 0 : static_cast<uint32_t>(value * 10 + 0.5);
  WriteNumber(stream, tenths / 10);
  const char decimal[] = {'.', static_cast<char>('0' + tenths % 10), '\0'};
  Write(stream, decimal);
}

// ---------------------------------------------------------------------------
// Priorities and filling.

// Uniform over the 32-bit range, from a generator of our own (xorshift64*),
// so that both flavours draw the same sequence. `size` is unused: it is
// there so that every pattern is made alike.
class UniformPriorities {
 public:
  UniformPriorities(uint32_t /*size*/, uint64_t seed) : state_(seed | 1) {}
  int32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<int32_t>(static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32));
  }

 private:
  uint64_t state_;
};

class EqualPriorities {
 public:
  EqualPriorities(uint32_t /*size*/, uint64_t /*seed*/) {}
  int32_t Next() { return 0; }
};

// Heapsort into descending order, in place: no sort of a standard library
// in the runtime-free flavour.
void SiftDown(int32_t* values, size_t at, size_t count) {
  for (;;) {
    size_t child = 2 * at + 1;
    if (child >= count) return;
    if (child + 1 < count && values[child + 1] < values[child]) ++child;
    if (values[at] <= values[child]) return;
    const int32_t swapped = values[at];
    values[at] = values[child];
    values[child] = swapped;
    at = child;
  }
}

void SortDescending(int32_t* values, size_t count) {
  for (size_t at = count / 2; at-- > 0;) SiftDown(values, at, count);
  for (size_t end = count; end-- > 1;) {
    const int32_t least = values[0];
    values[0] = values[end];
    values[end] = least;
    SiftDown(values, 0, end);
  }
}

// Fills `queue` with `size` entries of the pattern, keys and values 0 to
// size - 1, pushed in queue order (so even prioq's walk from the tail is
// short while filling), as the Linux benchmark fills its queues.
template <typename Peer, typename Priorities>
bool Fill(Peer& queue, uint32_t size, Priorities& priorities) {
  if (size == 0) return true;
  int32_t* values = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), 0, size * sizeof(int32_t)));
  if (values == nullptr) return false;
  for (uint32_t i = 0; i < size; ++i) values[i] = priorities.Next();
  SortDescending(values, size);
  bool ok = true;
  for (uint32_t i = 0; i < size; ++i) ok = queue.Push(i, i, values[i]) && ok;
  HeapFree(GetProcessHeap(), 0, values);
  return ok;
}

// The hold pattern must be the Linux benchmark's to make the rows
// comparable; on 32-bit x86 the runtime-free build takes its 64-bit
// remainders from helpers of its own (runtime.cc). A fingerprint of the
// first thousand priorities at 65,536 entries, seed 42, as a Linux build
// of bench/hold_priorities.h draws them.
bool HoldPatternIsLinuxOne() {
  HoldPriorities hold(65536, 42);
  uint32_t fingerprint = 0;
  for (int i = 0; i < 1000; ++i) {
    fingerprint = fingerprint * 2654435761u + static_cast<uint32_t>(hold.Next());
  }
  return fingerprint == 2977838192u;
}

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// ---------------------------------------------------------------------------
// Workloads. Each peer's run of a workload is one object, made (queue
// filled) before any is timed; Time runs `operations` of it and answers the
// ticks they took.

class Workload {
 public:
  virtual int64_t Time(uint32_t operations) = 0;
  virtual const char* PeerName() const = 0;
  bool ok() const { return ok_; }
  uint32_t checksum() const { return checksum_; }

 protected:
  ~Workload() = default;
  void Popped(uint32_t value) { checksum_ = checksum_ * 2654435761u + value; }
  bool ok_ = true;

 private:
  uint32_t checksum_ = 0;
};

template <typename Peer, typename Priorities>
class SteadyState final : public Workload {
 public:
  SteadyState(const EntryPoints& library, uint32_t size)
      : queue_(library), priorities_(size, 42), next_(size) {
    ok_ = queue_.Ready() && Fill(queue_, size, priorities_);
  }
  const char* PeerName() const override { return Peer::kName; }

  int64_t Time(uint32_t operations) override {
    if (!ok_) return 0;
    bool ok = true;
    const int64_t start = Ticks();
    for (uint32_t i = 0; i < operations; ++i) {
      ok = queue_.Push(next_, next_, priorities_.Next()) && ok;
      ++next_;
      uint32_t value = 0;
      ok = queue_.Pop(value) && ok;
      Popped(value);
    }
    const int64_t elapsed = Ticks() - start;
    ok_ = ok;
    return elapsed;
  }

 private:
  Peer queue_;
  Priorities priorities_;
  uint32_t next_;
};

constexpr uint32_t kClaimsInFlight = 4;

template <typename Peer, typename Priorities>
class TwoPhase final : public Workload {
 public:
  TwoPhase(const EntryPoints& library, uint32_t size)
      : queue_(library), priorities_(size, 42), next_(size) {
    ok_ = queue_.Ready() && Fill(queue_, size, priorities_);
    if constexpr (Peer::kMarks) {
      for (uint32_t& claim : claims_) ok_ = ok_ && queue_.MarkNext(claim);
    }
  }
  const char* PeerName() const override { return Peer::kName; }

  int64_t Time(uint32_t operations) override {
    if (!ok_) return 0;
    bool ok = true;
    const int64_t start = Ticks();
    for (uint32_t i = 0; i < operations; ++i) {
      uint32_t value = 0;
      if constexpr (Peer::kMarks) {
        ok = queue_.MarkNext(value) && ok;
        ok = queue_.RemoveByValue(claims_[oldest_]) && ok;
        claims_[oldest_] = value;
        oldest_ = (oldest_ + 1) % kClaimsInFlight;
      } else {
        ok = queue_.Pop(value) && ok;
      }
      ok = queue_.Push(next_, next_, priorities_.Next()) && ok;
      ++next_;
    }
    const int64_t elapsed = Ticks() - start;
    ok_ = ok;
    return elapsed;
  }

 private:
  Peer queue_;
  Priorities priorities_;
  uint32_t next_;
  uint32_t claims_[kClaimsInFlight] = {};
  uint32_t oldest_ = 0;
};

constexpr uint32_t kThreads = 4;
constexpr uint32_t kThreadsFill = 1024;

// Each time, a fresh queue filled with kThreadsFill entries; then kThreads
// threads share the pairs, each pushing and popping in turn.
template <typename Peer>
class Threads final : public Workload {
 public:
  // No size: kThreadsFill is part of the workload.
  Threads(const EntryPoints& library, uint32_t /*size*/) : library_(library) {}
  const char* PeerName() const override { return Peer::kName; }

  int64_t Time(uint32_t operations) override {
    Peer queue(library_);
    EqualPriorities equal(kThreadsFill, 0);
    if (!queue.Ready() || !Fill(queue, kThreadsFill, equal)) ok_ = false;
    if (!ok_) return 0;
    Shared shared{&queue, operations / kThreads, 0, true};
    Worker workers[kThreads];
    HANDLE handles[kThreads];
    const int64_t start = Ticks();
    for (uint32_t t = 0; t < kThreads; ++t) {
      workers[t] = Worker{&shared, t};
      handles[t] = CreateThread(nullptr, 0, Work, &workers[t], 0, nullptr);
      if (handles[t] == nullptr) ok_ = false;
    }
    for (HANDLE handle : handles) {
      if (handle == nullptr) continue;
      WaitForSingleObject(handle, INFINITE);
      CloseHandle(handle);
    }
    const int64_t elapsed = Ticks() - start;
    ok_ = ok_ && shared.ok;
    return elapsed;
  }

 private:
  struct Shared {
    Peer* queue;
    uint32_t share;
    uint32_t ready;
    bool ok;
  };
  struct Worker {
    Shared* shared;
    uint32_t index;
  };

  static DWORD WINAPI Work(LPVOID parameter) {
    const Worker& worker = *static_cast<Worker*>(parameter);
    Shared& shared = *worker.shared;
    // Every thread starts its pairs once all are running, as a host's
    // workers are.
    __atomic_add_fetch(&shared.ready, 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&shared.ready, __ATOMIC_SEQ_CST) < kThreads) SwitchToThread();
    bool ok = true;
    for (uint32_t i = 0; i < shared.share; ++i) {
      ok = shared.queue->Push(i, (worker.index << 24) | i, 0) && ok;
      uint32_t value = 0;
      while (!shared.queue->Pop(value)) SwitchToThread();
    }
    if (!ok) __atomic_store_n(&shared.ok, false, __ATOMIC_SEQ_CST);
    return 0;
  }

  EntryPoints library_;
};

// ---------------------------------------------------------------------------
// Timing and reporting.

constexpr int kMaxRepetitions = 5;
constexpr int kMaxPeers = 3;

struct Settings {
  int repetitions;
  uint32_t sizeLimit;       // sizes above it are cut down to it
  uint32_t operationLimit;  // likewise the operations of a repetition
  double ticksPerNanosecond;
};

double Median(double* values, int count) {
  for (int i = 1; i < count; ++i) {
    const double value = values[i];
    int at = i;
    for (; at > 0 && values[at - 1] > value; --at) values[at] = values[at - 1];
    values[at] = value;
  }
  return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

// Times every run in turn, `repetitions` times over, and prints each one's
// median. `checked`: the runs must have popped the same entries as the
// first, prioq's. Answers whether all went well.
bool Report(const char* name, uint32_t size, uint32_t operations, Workload* const* runs, int count,
            bool checked, const Settings& settings) {
  double nanoseconds[kMaxPeers][kMaxRepetitions];
  for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
    for (int r = 0; r < count; ++r) {
      const int64_t ticks = runs[r]->Time(operations);
      nanoseconds[r][repetition] =
          static_cast<double>(ticks) / settings.ticksPerNanosecond / operations;
    }
  }
  bool ok = true;
  for (int r = 0; r < count; ++r) {
    const char* fault = !runs[r]->ok() ? "an operation failed"
                        : checked && runs[r]->checksum() != runs[0]->checksum()
                            ? "popped other entries than prioq"
                            : nullptr;
    if (fault != nullptr) {
      Write(STD_ERROR_HANDLE, "timing_host: ");
      Write(STD_ERROR_HANDLE, name);
      Write(STD_ERROR_HANDLE, " ");
      WriteNumber(STD_ERROR_HANDLE, size);
      Write(STD_ERROR_HANDLE, " ");
      Write(STD_ERROR_HANDLE, runs[r]->PeerName());
      Write(STD_ERROR_HANDLE, ": ");
      Write(STD_ERROR_HANDLE, fault);
      Write(STD_ERROR_HANDLE, "\n");
      ok = false;
      continue;
    }
    Write(STD_OUTPUT_HANDLE, name);
    Write(STD_OUTPUT_HANDLE, "\t");
    WriteNumber(STD_OUTPUT_HANDLE, size);
    Write(STD_OUTPUT_HANDLE, "\t");
    Write(STD_OUTPUT_HANDLE, runs[r]->PeerName());
    Write(STD_OUTPUT_HANDLE, "\t");
    WriteTenths(STD_OUTPUT_HANDLE, Median(nanoseconds[r], settings.repetitions));
    Write(STD_OUTPUT_HANDLE, "\n");
  }
  return ok;
}

uint32_t AtMost(uint32_t value, uint32_t limit) {
  return value < limit ? value : limit;
}

// One workload for every peer of this flavour: prioq first, then the heap
// under a std::mutex where there is a standard library, then the heap under
// a critical section.
template <template <typename> class Make>
bool Row(const char* name, uint32_t size, uint32_t operations, bool checked,
         const EntryPoints& library, const Settings& settings) {
  size = AtMost(size, settings.sizeLimit);
  operations = AtMost(operations, settings.operationLimit);
  typename Make<PrioqPeer>::Type prioq(library, size);
#if !defined(PRIOQ_FREESTANDING)
  typename Make<MutexPeer>::Type mutex(library, size);
#endif
  typename Make<CriticalSectionPeer>::Type cs(library, size);
  Workload* const runs[] = {
    &prioq,
#if !defined(PRIOQ_FREESTANDING)
    &mutex,
#endif
    &cs
  };
  return Report(name, size, operations, runs, sizeof runs / sizeof runs[0], checked, settings);
}

template <typename Peer>
struct UniformSteadyState {
  using Type = SteadyState<Peer, UniformPriorities>;
};
template <typename Peer>
struct HoldSteadyState {
  using Type = SteadyState<Peer, HoldPriorities>;
};
template <typename Peer>
struct HoldTwoPhase {
  using Type = TwoPhase<Peer, HoldPriorities>;
};
template <typename Peer>
struct FourThreads {
  using Type = Threads<Peer>;
};

// The rows: sizes as the Linux benchmark has them, operations enough for a
// few milliseconds each under Wine, so that the four presets' runs take a
// few minutes together.
constexpr uint32_t kSteadyStateSizes[] = {64, 1024, 65536};
constexpr uint32_t kHoldSizes[] = {1024, 65536, 1048576};

void WriteContext(const char* key, uint32_t value) {
  Write(STD_OUTPUT_HANDLE, "# ");
  Write(STD_OUTPUT_HANDLE, key);
  Write(STD_OUTPUT_HANDLE, " ");
  WriteNumber(STD_OUTPUT_HANDLE, value);
  Write(STD_OUTPUT_HANDLE, "\n");
}

bool RunAll(const EntryPoints& library, const Settings& settings) {
  WriteContext("repetitions", static_cast<uint32_t>(settings.repetitions));
  WriteContext("claims_in_flight", kClaimsInFlight);
  WriteContext("threads_fill", kThreadsFill);
  bool ok = true;
  for (uint32_t size : kSteadyStateSizes) {
    ok = Row<UniformSteadyState>("steady-uniform", size, 500000, true, library, settings) && ok;
  }
  for (uint32_t size : kHoldSizes) {
    ok = Row<HoldSteadyState>("hold", size, size > 65536 ? 200000 : 500000, true, library,
                              settings) &&
         ok;
  }
  ok = Row<HoldTwoPhase>("two-phase-hold", 65536, 500000, false, library, settings) && ok;
  ok = Row<FourThreads>("threads", kThreads, 1u << 17, false, library, settings) && ok;
  return ok;
}

// The arguments after the program's name, which the command line starts
// with, quoted or not.
const char* Arguments(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

bool Equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  for (; *a == ' ' || *a == '\t'; ++a) {
  }
  return *a == '\0' && *b == '\0';
}

int Main(const char* commandLine) {
  const char* arguments = Arguments(commandLine);
  const bool smoke = Equal(arguments, "--smoke");
  if (!smoke && *arguments != '\0') {
    Write(STD_ERROR_HANDLE, "usage: timing_host [--smoke]\n");
    return 2;
  }
  if (!HoldPatternIsLinuxOne()) {
    Write(STD_ERROR_HANDLE, "timing_host: the hold pattern differs from the Linux benchmark's\n");
    return 1;
  }
  HMODULE dll = LoadLibraryA("prioq.dll");
  if (dll == nullptr) {
    Write(STD_ERROR_HANDLE, "timing_host: cannot load prioq.dll, error ");
    WriteNumber(STD_ERROR_HANDLE, static_cast<uint32_t>(GetLastError()));
    Write(STD_ERROR_HANDLE, "\n");
    return 1;
  }
  const EntryPoints library{reinterpret_cast<PFN_CREATE_QUEUE>(
                                reinterpret_cast<void*>(GetProcAddress(dll, "CreateQueue"))),
                            reinterpret_cast<PFN_DELETE_QUEUE>(
                                reinterpret_cast<void*>(GetProcAddress(dll, "DeleteQueue")))};
  if (library.create == nullptr || library.destroy == nullptr) {
    Write(STD_ERROR_HANDLE, "timing_host: prioq.dll lacks CreateQueue or DeleteQueue\n");
    return 1;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  Settings settings{kMaxRepetitions, 0xFFFFFFFFu, 0xFFFFFFFFu,
                    static_cast<double>(frequency.QuadPart) / 1e9};
  if (smoke) settings = Settings{1, 4096, 2000, settings.ticksPerNanosecond};
  return RunAll(library, settings) ? 0 : 1;
}

}  // namespace
}  // namespace prioq::bench

#if defined(PRIOQ_FREESTANDING)
extern "C" void __cdecl TimingHostMain() {
  ExitProcess(static_cast<unsigned>(prioq::bench::Main(GetCommandLineA())));
}
#else
int main() {
  return prioq::bench::Main(GetCommandLineA());
}
#endif
