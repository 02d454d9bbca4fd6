// Linux: redirects libprioq.so's imports of malloc and free to counting
// versions, and replaces the global operator new and delete with counting
// ones, so that an allocation through the C++ runtime counts as well.

#include "support/counting_allocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "prioq.h"
#include "support/elf_import_slots.h"

namespace prioq::testing {
namespace {

// Counts what a loaded library allocates, and refuses chosen requests, by swapping the library's
// import slots for malloc and free. The swap is made during static initialization and saves the
// original functions, to which the hooks then forward. The Scoped classes write their settings to
// a thread-local record, CountingMalloc consults it on the same thread, and their destructors
// reset it. The replaced operator new and delete add to the same counts but bypass the failure
// settings.
struct ThreadAllocatorState {
  AllocationCounts counts;
  int failuresLeft = 0;
  std::size_t failFromBytes = 0;  // 0: none
  std::size_t sparedBytes = 0;
  std::function<bool(std::size_t)> fails;  // empty: none
  std::vector<std::size_t>* log = nullptr;
};

ThreadAllocatorState& State() {
  thread_local ThreadAllocatorState state;
  return state;
}

using MallocFunction = void* (*)(std::size_t);
using FreeFunction = void (*)(void*);
MallocFunction realMalloc = nullptr;
FreeFunction realFree = nullptr;

void* CountingMalloc(std::size_t size) {
  ThreadAllocatorState& state = State();
  // A refused call returns before any count changes. With failuresLeft at 2, two calls return null
  // and the third goes on to the checks below.
  if (state.failuresLeft > 0) {
    --state.failuresLeft;
    return nullptr;
  }
  // With failFromBytes 64 and sparedBytes 128, requests for 63 and 128 bytes pass this check,
  // while 64 and 129 fail.
  if (state.failFromBytes != 0 && size >= state.failFromBytes && size != state.sparedBytes) {
    return nullptr;
  }
  if (state.fails && state.fails(size)) {
    return nullptr;
  }
  void* memory = realMalloc(size);
  if (memory != nullptr) {
    ++state.counts.allocations;
    if (size < kLargeAllocationBytes) ++state.counts.smallAllocations;
    state.counts.lastBytes = size;
    // Growing the log allocates through the test program's own malloc, not the library's slot, so
    // it does not re-enter this hook.
    if (state.log != nullptr) state.log->push_back(size);
    state.counts.bytesAllocated += malloc_usable_size(memory);
  }
  return memory;
}

void CountingFree(void* memory) {
  if (memory != nullptr) {
    ++State().counts.frees;
    // The size must be read before realFree ends the block's life. CountingMalloc also adds the
    // usable size, not the requested one, so the two totals can be subtracted.
    State().counts.bytesFreed += malloc_usable_size(memory);
  }
  realFree(memory);
}

const void* InsideTheLibrary() {
  return reinterpret_cast<const void*>(&CreateQueue);
}

// The library is bound at load time, so its slots are read-only by now.
void* Redirect(void** slot, void* replacement) {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // mprotect needs a page-aligned start: with 4096-byte pages, a slot at 0x5678 gives 0x5000.
  const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(slot) & ~(pageSize - 1);
  void* pageStart = reinterpret_cast<void*>(page);
  mprotect(pageStart, pageSize, PROT_READ | PROT_WRITE);
  void* original = *slot;
  *slot = replacement;
  mprotect(pageStart, pageSize, PROT_READ);
  return original;
}

// A library that imports neither allocates some other way, which the
// injected failures cannot reach: TheLibraryAllocatesOnlyWithMallocAndFree
// says so, rather than a crash here.
bool InstallHooks() {
  void** mallocSlot = nullptr;
  void** freeSlot = nullptr;
  ForEachImportSlot(InsideTheLibrary(), [&](const char* name, void** slot) {
    if (std::strcmp(name, "malloc") == 0) mallocSlot = slot;
    if (std::strcmp(name, "free") == 0) freeSlot = slot;
  });
  // Both slots are found before either is changed, so a failed search leaves the library as it
  // was.
  if (mallocSlot == nullptr || freeSlot == nullptr) return false;
  realMalloc = reinterpret_cast<MallocFunction>(
      Redirect(mallocSlot, reinterpret_cast<void*>(&CountingMalloc)));
  realFree =
      reinterpret_cast<FreeFunction>(Redirect(freeSlot, reinterpret_cast<void*>(&CountingFree)));
  return true;
}

const bool hooksInstalled = InstallHooks();

// Through the C++ runtime: counted, never made to fail.
void* CountedNew(std::size_t size) {
  // operator new must return a non-null pointer even for 0 bytes, while malloc(0) may return null.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  ++State().counts.allocations;
  return memory;
}

void CountedDelete(void* memory) noexcept {
  if (memory == nullptr) return;
  ++State().counts.frees;
  std::free(memory);
}

}  // namespace

AllocationCounts CurrentAllocationCounts() {
  return State().counts;
}

std::vector<std::string> LibraryImports() {
  std::vector<std::string> names;
  ForEachImportSlot(InsideTheLibrary(), [&](const char* name, void**) { names.push_back(name); });
  return names;
}

ScopedAllocationFailure::ScopedAllocationFailure(int count) {
  State().failuresLeft = count;
}

// Drops any failures not used up. It resets to zero, not to an outer scope's count, so two of
// these must not overlap on one thread.
ScopedAllocationFailure::~ScopedAllocationFailure() {
  State().failuresLeft = 0;
}

ScopedLargeAllocationFailure::ScopedLargeAllocationFailure(std::size_t bytes, std::size_t spared) {
  State().failFromBytes = bytes;
  State().sparedBytes = spared;
}

ScopedLargeAllocationFailure::~ScopedLargeAllocationFailure() {
  State().failFromBytes = 0;
  State().sparedBytes = 0;
}

ScopedAllocationFailureIf::ScopedAllocationFailureIf(std::function<bool(std::size_t)> fails) {
  State().fails = std::move(fails);
}

ScopedAllocationFailureIf::~ScopedAllocationFailureIf() {
  State().fails = nullptr;
}

ScopedAllocationLog::ScopedAllocationLog() {
  State().log = &sizes_;
}

// Has to run on the thread that built the object: State() is per thread, and the pointer must be
// cleared before sizes_ is destroyed.
ScopedAllocationLog::~ScopedAllocationLog() {
  State().log = nullptr;
}

}  // namespace prioq::testing

void* operator new(std::size_t size) {
  return prioq::testing::CountedNew(size);
}
void* operator new[](std::size_t size) {
  return prioq::testing::CountedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so bad_alloc becomes the null
  // that nothrow callers test for.
  try {
    return prioq::testing::CountedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
  prioq::testing::CountedDelete(memory);
}
void operator delete[](void* memory) noexcept {
  prioq::testing::CountedDelete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  prioq::testing::CountedDelete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  prioq::testing::CountedDelete(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  prioq::testing::CountedDelete(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  prioq::testing::CountedDelete(memory);
}
