// A host program in the MSVC ABI, as most 32-bit Windows hosts are built:
// it loads prioq.dll by name, finds the two entry points with
// GetProcAddress and drives every slot of the interface, from one thread
// and from several. It has no C or C++ runtime, so it prints with WriteFile
// and counts its own checks. Exit status: 0 when every check passed, else
// 1 (a count would wrap to 0 on its way through Wine's exit status at 256).

#include "prioq.h"
#include "windows/host_kernel32.h"
#include "windows/import_slot.h"

namespace {

// ---------------------------------------------------------------------------
// Output and checks.

void Write(const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void WriteNumber(unsigned number) {
  char digits[16];
  int at = 15;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  Write(digits + at);
}

unsigned passed = 0;
unsigned failed = 0;

void Check(bool ok, const char* what, int line) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  Write("FAILED line ");
  WriteNumber(static_cast<unsigned>(line));
  Write(": ");
  Write(what);
  Write("\r\n");
}

#define CHECK(condition) Check((condition), #condition, __LINE__)

// ---------------------------------------------------------------------------
// The library, as a host finds it.

PFN_CREATE_QUEUE createQueue = nullptr;
PFN_DELETE_QUEUE deleteQueue = nullptr;

CQueue* NewQueue() {
  CQueue* queue = nullptr;
  CHECK(createQueue(&queue) == S_OK);
  CHECK(queue != nullptr);
  return queue;
}

bool PopsInOrder(CQueue* queue, const std::uint32_t* expected, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (queue->Pop(&value) != S_OK || value != expected[i]) return false;
  }
  return queue->Pop(&value) == E_QUEUE_EMPTY && queue->IsEmpty();
}

void CheckEntryPoints(HMODULE library) {
  CHECK(GetProcAddress(library, "_CreateQueue") == nullptr);
  CHECK(GetProcAddress(library, "CreateQueue@4") == nullptr);
  CHECK(createQueue(nullptr) == E_INVALIDARG);
  CHECK(deleteQueue(nullptr) == E_INVALIDARG);

  CQueue* queue = NewQueue();
  std::uint32_t value = 99;
  CHECK(queue->IsEmpty());
  CHECK(queue->GetMaxSize() == 0);
  CHECK(queue->Pop(&value) == E_QUEUE_EMPTY);
  CHECK(value == 99);
  CHECK(deleteQueue(queue) == S_OK);
}

void CheckOrdering() {
  CQueue* queue = NewQueue();
  static const std::int32_t priorities[] = {1, 5, 3, 5, 0, -1, INT32_MIN, INT32_MAX, 3};
  for (std::uint32_t i = 0; i < 9; ++i) CHECK(queue->Push(i, i, priorities[i]) == S_OK);
  static const std::uint32_t order[] = {7, 1, 3, 2, 8, 0, 4, 5, 6};
  CHECK(PopsInOrder(queue, order, 9));
  CHECK(queue->Push(1, 10, 0) == S_OK);  // an emptied queue works as new
  static const std::uint32_t again[] = {10};
  CHECK(PopsInOrder(queue, again, 1));
  CHECK(deleteQueue(queue) == S_OK);
}

// A queue large enough to index its runs of equal priority: pushes spread
// over 300 priorities, every third followed by removing an earlier entry
// by value, then a drain that must come out by priority, then by arrival,
// with nothing lost or doubled.
constexpr std::uint32_t kLarge = 3000;
std::int32_t largePriority[kLarge];
bool largeGone[kLarge];

void CheckLargeQueue() {
  CQueue* queue = NewQueue();
  std::uint32_t seed = 12345;
  bool pushed = true;
  bool removed = true;
  std::uint32_t queued = 0;
  for (std::uint32_t i = 0; i < kLarge; ++i) {
    seed = seed * 1103515245u + 12345u;
    largePriority[i] = static_cast<std::int32_t>((seed >> 16) % 300) - 150;
    pushed = pushed && queue->Push(i, i, largePriority[i]) == S_OK;
    ++queued;
    const std::uint32_t victim = i == 0 ? 0 : (seed >> 8) % i;
    if (i % 3 == 2 && !largeGone[victim]) {
      removed = removed && queue->RemoveByValue(victim) == S_OK;
      largeGone[victim] = true;
      --queued;
    }
  }
  CHECK(pushed);
  CHECK(removed);
  bool ordered = true;
  std::uint32_t drained = 0;
  std::uint32_t previous = kLarge;
  std::uint32_t value = 0;
  while (queue->Pop(&value) == S_OK) {
    ordered = ordered && value < kLarge && !largeGone[value];
    if (!ordered) break;
    if (previous != kLarge) {
      const std::int32_t before = largePriority[previous];
      const std::int32_t now = largePriority[value];
      ordered = now < before || (now == before && value > previous);
    }
    largeGone[value] = true;
    previous = value;
    ++drained;
  }
  CHECK(ordered);
  CHECK(drained == queued);
  CHECK(queue->IsEmpty());
  CHECK(deleteQueue(queue) == S_OK);
}

void CheckLimitAndClose() {
  CQueue* queue = NewQueue();
  queue->SetMaxSize(2);
  CHECK(queue->GetMaxSize() == 2);
  CHECK(queue->Push(1, 10, 0) == S_OK);
  CHECK(queue->Push(2, 20, 0) == S_OK);
  CHECK(queue->Push(3, 30, 0) == E_QUEUE_FULL);
  queue->Close();
  CHECK(queue->Push(3, 30, 0) == E_QUEUE_FULL);  // full is tested before closed
  queue->SetMaxSize(0);
  CHECK(queue->Push(3, 30, 0) == E_UNEXPECTED);
  std::uint32_t value = 0;
  CHECK(queue->Pop(nullptr) == E_INVALIDARG);
  CHECK(queue->Pop(&value) == S_OK && value == 10);
  CHECK(!queue->IsEmpty());
  CHECK(deleteQueue(queue) == S_OK);  // closed and not empty
}

void CheckKeyedAndMarking() {
  CQueue* queue = NewQueue();
  // Queue order: (1,10,5) (2,20,4) (1,11,4) (3,30,1).
  CHECK(queue->Push(2, 20, 4) == S_OK);
  CHECK(queue->Push(3, 30, 1) == S_OK);
  CHECK(queue->Push(1, 10, 5) == S_OK);
  CHECK(queue->Push(1, 11, 4) == S_OK);
  std::uint32_t value = 0;

  CHECK(queue->MarkNext(nullptr) == E_INVALIDARG);
  CHECK(queue->PopNextUnmarked(nullptr) == E_INVALIDARG);
  CHECK(queue->PopByKeyIfUnmarked(1, nullptr) == E_INVALIDARG);
  CHECK(queue->PopByKey(1, nullptr) == E_INVALIDARG);
  CHECK(queue->PopByKey(9, &value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->RemoveByValue(99) == E_QUEUE_NOT_FOUND);

  CHECK(queue->MarkNext(&value) == S_OK && value == 10);
  value = 77;
  CHECK(queue->PopByKeyIfUnmarked(1, &value) == E_QUEUE_ITEM_MARKED && value == 77);
  CHECK(queue->PopNextUnmarked(&value) == S_OK && value == 20);
  CHECK(queue->MarkNext(&value) == S_OK && value == 11);
  CHECK(queue->MarkNext(&value) == S_OK && value == 30);
  CHECK(queue->MarkNext(&value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->PopNextUnmarked(&value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->PopByKey(1, &value) == S_OK && value == 10);
  CHECK(queue->RemoveByValue(30) == S_OK);
  CHECK(queue->Pop(&value) == S_OK && value == 11);
  CHECK(queue->IsEmpty());

  CHECK(queue->PopByKey(1, nullptr) == E_QUEUE_EMPTY);
  CHECK(queue->RemoveByValue(1) == E_QUEUE_EMPTY);
  CHECK(queue->MarkNext(&value) == E_QUEUE_EMPTY);
  CHECK(queue->PopNextUnmarked(&value) == E_QUEUE_EMPTY);
  CHECK(queue->PopByKeyIfUnmarked(1, &value) == E_QUEUE_EMPTY);

  CHECK(queue->Push(5, 50, 0) == S_OK);
  CHECK(queue->MarkNext(&value) == S_OK);
  CHECK(deleteQueue(queue) == S_OK);  // with a marked entry
}

// ---------------------------------------------------------------------------
// Allocation. The DLL allocates from the process heap through its import of
// HeapAlloc; redirecting that import lets the host count the library's
// allocations and make them fail, in the DLL as built.

using HeapAllocFunction = void*(WINAPI*)(HANDLE heap, DWORD flags, size_t bytes);
HeapAllocFunction realHeapAlloc = nullptr;
unsigned heapAllocations = 0;
unsigned failingAllocations = 0;

void* WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, size_t bytes) {
  if (failingAllocations > 0) {
    --failingAllocations;
    return nullptr;
  }
  ++heapAllocations;
  return realHeapAlloc(heap, flags, bytes);
}

void CheckAllocation(HMODULE library) {
  void** slot = prioq::testing::FindImportSlot(library, "kernel32.dll", "HeapAlloc");
  CHECK(slot != nullptr);
  if (slot == nullptr) return;
  DWORD protection = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  realHeapAlloc = reinterpret_cast<HeapAllocFunction>(*slot);
  *slot = reinterpret_cast<void*>(&CountingHeapAlloc);

  CQueue* queue = nullptr;
  heapAllocations = 0;
  CHECK(createQueue(&queue) == S_OK && heapAllocations == 1);
  // The first push makes the queue's storage, its table and a first block
  // of 32 entries, which the next 31 pushes fill without the heap.
  CHECK(queue->Push(0, 100, 1) == S_OK && heapAllocations == 3);
  for (std::uint32_t i = 1; i < 32; ++i) CHECK(queue->Push(i, 100 + i, 1) == S_OK);
  std::uint32_t value = 0;
  CHECK(queue->MarkNext(&value) == S_OK && heapAllocations == 3);

  // The 33rd needs the block doubled, and meets the failure.
  failingAllocations = 1;
  CHECK(queue->Push(32, 30, 2) == E_OUTOFMEMORY);
  CHECK(failingAllocations == 0);
  CHECK(queue->Push(33, 40, 2) == S_OK && heapAllocations == 4);  // the lock was released
  // The head, then the first two of the block's entries; 30 left.
  CHECK(queue->Pop(&value) == S_OK && value == 40);
  CHECK(queue->Pop(&value) == S_OK && value == 100);
  CHECK(queue->Pop(&value) == S_OK && value == 101);
  // Removals free slots: the next three pushes ask the heap for nothing.
  failingAllocations = 1;
  CHECK(queue->Push(5, 50, 0) == S_OK && queue->Push(6, 60, 0) == S_OK &&
        queue->Push(7, 70, 0) == S_OK);
  CHECK(heapAllocations == 4 && failingAllocations == 1);
  failingAllocations = 0;
  CHECK(deleteQueue(queue) == S_OK);

  failingAllocations = 1;
  CQueue* untouched = reinterpret_cast<CQueue*>(static_cast<uintptr_t>(0x1234));
  CHECK(createQueue(&untouched) == E_OUTOFMEMORY);
  CHECK(untouched == reinterpret_cast<CQueue*>(static_cast<uintptr_t>(0x1234)));
  failingAllocations = 0;

  *slot = reinterpret_cast<void*>(realHeapAlloc);
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// ---------------------------------------------------------------------------
// Several threads: producers and two-phase consumers. Every value is
// unique, so "each value removed exactly once" proves nothing was lost or
// handed to two consumers.

constexpr std::uint32_t kProducers = 2;
constexpr std::uint32_t kConsumers = 3;
constexpr std::uint32_t kPerProducer = 3000;
constexpr std::uint32_t kValues = kProducers * kPerProducer;

CQueue* sharedQueue = nullptr;
unsigned removals[kValues];
unsigned producersLeft = kProducers;
unsigned statusErrors = 0;

DWORD WINAPI Producer(LPVOID parameter) {
  const std::uint32_t first = static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(parameter));
  for (std::uint32_t value = first; value < first + kPerProducer; ++value) {
    HRESULT status;
    while ((status = sharedQueue->Push(value, value, static_cast<std::int32_t>(value % 7))) ==
           E_QUEUE_FULL) {
    }
    if (status != S_OK) __atomic_fetch_add(&statusErrors, 1u, __ATOMIC_SEQ_CST);
  }
  __atomic_fetch_sub(&producersLeft, 1u, __ATOMIC_SEQ_CST);
  return 0;
}

DWORD WINAPI Consumer(LPVOID) {
  for (;;) {
    const bool producing = __atomic_load_n(&producersLeft, __ATOMIC_SEQ_CST) != 0;
    std::uint32_t value = 0;
    const HRESULT status = sharedQueue->MarkNext(&value);
    if (status == S_OK) {
      // No other path removes marked entries here, so it must still be queued.
      if (sharedQueue->RemoveByValue(value) != S_OK || value >= kValues) {
        __atomic_fetch_add(&statusErrors, 1u, __ATOMIC_SEQ_CST);
      } else {
        __atomic_fetch_add(&removals[value], 1u, __ATOMIC_SEQ_CST);
      }
      continue;
    }
    if (status != E_QUEUE_EMPTY && status != E_QUEUE_NOT_FOUND) {
      __atomic_fetch_add(&statusErrors, 1u, __ATOMIC_SEQ_CST);
    }
    if (!producing && sharedQueue->IsEmpty()) return 0;
  }
}

void CheckThreads() {
  sharedQueue = NewQueue();
  sharedQueue->SetMaxSize(64);
  HANDLE threads[kProducers + kConsumers];
  for (std::uint32_t p = 0; p < kProducers; ++p) {
    threads[p] = CreateThread(nullptr, 0, Producer,
                              reinterpret_cast<LPVOID>(static_cast<uintptr_t>(p * kPerProducer)), 0,
                              nullptr);
  }
  for (std::uint32_t c = 0; c < kConsumers; ++c) {
    threads[kProducers + c] = CreateThread(nullptr, 0, Consumer, nullptr, 0, nullptr);
  }
  for (HANDLE thread : threads) {
    CHECK(thread != nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  bool eachOnce = true;
  for (unsigned count : removals) eachOnce = eachOnce && count == 1;
  CHECK(eachOnce);
  CHECK(statusErrors == 0);
  CHECK(sharedQueue->IsEmpty());
  CHECK(deleteQueue(sharedQueue) == S_OK);
}

}  // namespace

extern "C" void __cdecl HostMain() {
  HMODULE library = LoadLibraryA("prioq.dll");
  CHECK(library != nullptr);
  if (library != nullptr) {
    createQueue = reinterpret_cast<PFN_CREATE_QUEUE>(GetProcAddress(library, "CreateQueue"));
    deleteQueue = reinterpret_cast<PFN_DELETE_QUEUE>(GetProcAddress(library, "DeleteQueue"));
    CHECK(createQueue != nullptr && deleteQueue != nullptr);
  }
  if (createQueue != nullptr && deleteQueue != nullptr) {
    CheckEntryPoints(library);
    CheckOrdering();
    CheckLargeQueue();
    CheckLimitAndClose();
    CheckKeyedAndMarking();
    CheckAllocation(library);
    CheckThreads();
  }
  Write("msvc host: ");
  WriteNumber(passed);
  Write(" passed, ");
  WriteNumber(failed);
  Write(" failed\r\n");
  ExitProcess(failed == 0 ? 0 : 1);
}
