// Windows: redirects prioq.dll's imports of malloc and free, through which
// the library and its own C++ runtime allocate, to counting versions.

#include <malloc.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "support/counting_allocator.h"
#include "windows/import_slot.h"

namespace prioq::testing {
namespace {

// Puts counting hooks into the import table of prioq.dll during static initialization, then
// forwards granted requests to the saved originals. Tests steer it through the Scoped classes,
// whose settings live in a thread-local record that CountingMalloc reads on each call. Counts
// build up in that record for the life of the thread, so a test compares two snapshots to see the
// effect of one call.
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

using MallocFunction = void*(__cdecl*)(std::size_t);
using FreeFunction = void(__cdecl*)(void*);
MallocFunction realMalloc = nullptr;
FreeFunction realFree = nullptr;

// The calling convention must match that of the function replaced, because the DLL calls this
// through the same slot.
void* __cdecl CountingMalloc(std::size_t size) {
  ThreadAllocatorState& state = State();
  if (state.failuresLeft > 0) {
    --state.failuresLeft;
    return nullptr;
  }
  if (state.failFromBytes != 0 && size >= state.failFromBytes && size != state.sparedBytes) {
    return nullptr;
  }
  // Calling an empty std::function throws, so it is tested first. A request refused here is
  // neither counted nor logged.
  if (state.fails && state.fails(size)) {
    return nullptr;
  }
  void* memory = realMalloc(size);
  if (memory != nullptr) {
    ++state.counts.allocations;
    if (size < kLargeAllocationBytes) ++state.counts.smallAllocations;
    state.counts.lastBytes = size;
    if (state.log != nullptr) state.log->push_back(size);
    state.counts.bytesAllocated += _msize(memory);
  }
  return memory;
}

void __cdecl CountingFree(void* memory) {
  if (memory != nullptr) {
    ++State().counts.frees;
    // _msize needs a live block, so it comes before realFree.
    State().counts.bytesFreed += _msize(memory);
  }
  realFree(memory);
}

void* Redirect(void** slot, void* replacement) {
  DWORD protection = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  void* original = *slot;
  *slot = replacement;
  // Puts back the protection saved by the first call. VirtualProtect fails without a place to
  // store the previous value, so the same variable serves as both input and output.
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return original;
}

bool InstallHooks() {
  HMODULE library = GetModuleHandleA("prioq.dll");
  void** mallocSlot = library ? FindImportSlot(library, "msvcrt.dll", "malloc") : nullptr;
  void** freeSlot = library ? FindImportSlot(library, "msvcrt.dll", "free") : nullptr;
  // A missing DLL and a missing import both end here as null slots. Stopping the program keeps
  // tests from running with counts that stay at zero and failures that never happen.
  if (mallocSlot == nullptr || freeSlot == nullptr) {
    std::fprintf(stderr, "cannot redirect prioq.dll's malloc and free\n");
    std::abort();
  }
  realMalloc = reinterpret_cast<MallocFunction>(
      Redirect(mallocSlot, reinterpret_cast<void*>(&CountingMalloc)));
  realFree =
      reinterpret_cast<FreeFunction>(Redirect(freeSlot, reinterpret_cast<void*>(&CountingFree)));
  return true;
}

const bool hooksInstalled = InstallHooks();

}  // namespace

AllocationCounts CurrentAllocationCounts() {
  return State().counts;
}

ScopedAllocationFailure::ScopedAllocationFailure(int count) {
  State().failuresLeft = count;
}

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

// Only one predicate is held per thread: a second object replaces the first one's, and destroying
// either leaves none.
ScopedAllocationFailureIf::ScopedAllocationFailureIf(std::function<bool(std::size_t)> fails) {
  State().fails = std::move(fails);
}

ScopedAllocationFailureIf::~ScopedAllocationFailureIf() {
  State().fails = nullptr;
}

// The hook appends straight to this object's vector, so the address must stay valid until the
// destructor clears it; the deleted copy operations help to keep it so.
ScopedAllocationLog::ScopedAllocationLog() {
  State().log = &sizes_;
}

ScopedAllocationLog::~ScopedAllocationLog() {
  State().log = nullptr;
}

}  // namespace prioq::testing
