// Finds the import address table slot through which a loaded module calls a
// function of another DLL, from its headers alone, so that a test can
// redirect the call. Needs no Windows headers: the freestanding MSVC-ABI host
// uses it as well as the MinGW-built tests. A module loaded into this process
// has its format: PE32 in a 32-bit process, PE32+ in a 64-bit one.

#ifndef PRIOQ_TESTS_WINDOWS_IMPORT_SLOT_H_
#define PRIOQ_TESTS_WINDOWS_IMPORT_SLOT_H_

#include <stdint.h>

namespace prioq::testing {

inline bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// The layout of the module's headers that differs between PE32 and PE32+:
// where the optional header's data directories begin, and the width of an
// import table entry (a pointer), whose top bit marks an import by ordinal.
constexpr uint32_t kDataDirectoriesOffset = sizeof(void*) == 8 ? 112 : 96;
constexpr uintptr_t kImportByOrdinal = uintptr_t{1} << (8 * sizeof(uintptr_t) - 1);

// The slot through which `module` (its load address) calls `function` of
// `library`, or null if it imports no such function by name.
inline void** FindImportSlot(void* module, const char* library, const char* function) {
  unsigned char* base = static_cast<unsigned char*>(module);
  auto word32 = [base](uint32_t offset) {
    return *reinterpret_cast<const uint32_t*>(base + offset);
  };
  auto entry = [base](uint32_t offset) {
    return *reinterpret_cast<const uintptr_t*>(base + offset);
  };
  const uint32_t peHeader = word32(0x3C);
  // Signature (4) and file header (20), then the optional header; the import
  // directory is entry 1 of its data directories, of 8 bytes each.
  const uint32_t imports = word32(peHeader + 4 + 20 + kDataDirectoriesOffset + 8);
  // Import descriptors of 20 bytes: names at 0, DLL name at 12, slots at 16.
  for (uint32_t descriptor = imports; word32(descriptor + 12) != 0; descriptor += 20) {
    const char* dll = reinterpret_cast<const char*>(base + word32(descriptor + 12));
    if (!SameNameIgnoringCase(dll, library)) continue;
    uint32_t names = word32(descriptor);
    uint32_t slots = word32(descriptor + 16);
    for (; entry(names) != 0; names += sizeof(uintptr_t), slots += sizeof(uintptr_t)) {
      if ((entry(names) & kImportByOrdinal) != 0) continue;
      // An import by name: the offset of a 2-byte hint, then the name.
      const uint32_t hint = static_cast<uint32_t>(entry(names));
      const char* name = reinterpret_cast<const char*>(base + hint + 2);
      if (SameNameIgnoringCase(name, function)) return reinterpret_cast<void**>(base + slots);
    }
  }
  return nullptr;
}

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_WINDOWS_IMPORT_SLOT_H_
