// Windows: redirects prioq.dll's imports of malloc and free (its C++
// runtime's operator new and delete call them) to counting versions.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "counting_allocator.h"

namespace prioq::testing {
namespace {

struct ThreadAllocatorState {
  AllocationCounts counts;
  int failuresLeft = 0;
};

ThreadAllocatorState& State() {
  thread_local ThreadAllocatorState state;
  return state;
}

using MallocFunction = void*(__cdecl*)(std::size_t);
using FreeFunction = void(__cdecl*)(void*);
MallocFunction realMalloc = nullptr;
FreeFunction realFree = nullptr;

void* __cdecl CountingMalloc(std::size_t size) {
  ThreadAllocatorState& state = State();
  if (state.failuresLeft > 0) {
    --state.failuresLeft;
    return nullptr;
  }
  void* memory = realMalloc(size);
  if (memory != nullptr) ++state.counts.allocations;
  return memory;
}

void __cdecl CountingFree(void* memory) {
  if (memory != nullptr) ++State().counts.frees;
  realFree(memory);
}

// The import address table slot through which `module` calls `function`
// of `library`, or null.
void** FindImportSlot(HMODULE module, const char* library, const char* function) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), library) != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

void* Redirect(void** slot, void* replacement) {
  DWORD protection = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  void* original = *slot;
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return original;
}

bool InstallHooks() {
  HMODULE library = GetModuleHandleA("prioq.dll");
  void** mallocSlot = library ? FindImportSlot(library, "msvcrt.dll", "malloc") : nullptr;
  void** freeSlot = library ? FindImportSlot(library, "msvcrt.dll", "free") : nullptr;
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

std::vector<FailureKind> InjectableFailureKinds() {
  return {FailureKind::kBadAlloc};
}

ScopedAllocationFailure::ScopedAllocationFailure(int count, FailureKind) {
  State().failuresLeft = count;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
  State().failuresLeft = 0;
}

}  // namespace prioq::testing
