// Finds the slots through which a loaded ELF shared library calls the
// functions it imports, from its dynamic section alone, so that a test can
// see what the library imports and redirect a call. The counterpart of
// windows/import_slot.h. Needs the library bound at load time (-z now), as
// ours is: a lazily bound slot would be rewritten on its first call.

#ifndef PRIOQ_TESTS_SUPPORT_ELF_IMPORT_SLOTS_H_
#define PRIOQ_TESTS_SUPPORT_ELF_IMPORT_SLOTS_H_

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <functional>

namespace prioq::testing {

// An import: the function's name, and the slot the library calls it through.
using ImportVisitor = std::function<void(const char* name, void** slot)>;

namespace elf_detail {

#if defined(__x86_64__)
constexpr std::uint32_t kSlotRelocations[] = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT};
#elif defined(__i386__)
constexpr std::uint32_t kSlotRelocations[] = {R_386_JMP_SLOT, R_386_GLOB_DAT};
#elif defined(__aarch64__)
constexpr std::uint32_t kSlotRelocations[] = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT};
#else
#error "name this architecture's relocations that fill a slot with a symbol's address"
#endif

#if __SIZEOF_POINTER__ == 8
inline std::uint32_t SymbolOf(std::uint64_t info) {
  return static_cast<std::uint32_t>(ELF64_R_SYM(info));
}
inline std::uint32_t TypeOf(std::uint64_t info) {
  return static_cast<std::uint32_t>(ELF64_R_TYPE(info));
}
#else
inline std::uint32_t SymbolOf(std::uint32_t info) {
  return ELF32_R_SYM(info);
}
inline std::uint32_t TypeOf(std::uint32_t info) {
  return ELF32_R_TYPE(info);
}
#endif

struct Search {
  const void* inside;  // an address within the library
  const ImportVisitor* visit;
  bool found;
};

inline bool Contains(const dl_phdr_info& module, const void* address) {
  const auto at = reinterpret_cast<ElfW(Addr)>(address);
  for (ElfW(Half) i = 0; i < module.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = module.dlpi_phdr[i];
    const ElfW(Addr) start = module.dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && at >= start && at < start + segment.p_memsz) return true;
  }
  return false;
}

template <typename Relocation>
void VisitRelocations(ElfW(Addr) base, ElfW(Addr) table, ElfW(Addr) bytes,
                      const ElfW(Sym) * symbols, const char* names, const ImportVisitor& visit) {
  const auto* relocation = reinterpret_cast<const Relocation*>(table);
  for (ElfW(Addr) n = bytes / sizeof(Relocation); n > 0; --n, ++relocation) {
    const std::uint32_t symbol = SymbolOf(relocation->r_info);
    const std::uint32_t type = TypeOf(relocation->r_info);
    if (symbol == 0) continue;
    bool fillsSlot = false;
    for (std::uint32_t slotType : kSlotRelocations) fillsSlot = fillsSlot || type == slotType;
    if (fillsSlot && symbols[symbol].st_shndx == SHN_UNDEF) {
      visit(names + symbols[symbol].st_name, reinterpret_cast<void**>(base + relocation->r_offset));
    }
  }
}

inline int VisitModule(dl_phdr_info* module, size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  if (!Contains(*module, search.inside)) return 0;
  const ElfW(Addr) base = module->dlpi_addr;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
    if (module->dlpi_phdr[i].p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + module->dlpi_phdr[i].p_vaddr);
    }
  }
  if (dynamic == nullptr) return 1;
  // glibc rebases most addresses of the dynamic section when it loads a
  // library, but not on every architecture.
  auto address = [base](ElfW(Addr) value) { return value >= base ? value : value + base; };
  ElfW(Addr) symbols = 0, names = 0, rela = 0, relaBytes = 0, rel = 0, relBytes = 0;
  ElfW(Addr) plt = 0, pltBytes = 0, pltType = 0;
  for (; dynamic->d_tag != DT_NULL; ++dynamic) {
    const ElfW(Addr) value = dynamic->d_un.d_ptr;
    switch (dynamic->d_tag) {
      case DT_SYMTAB:
        symbols = address(value);
        break;
      case DT_STRTAB:
        names = address(value);
        break;
      case DT_RELA:
        rela = address(value);
        break;
      case DT_RELASZ:
        relaBytes = value;
        break;
      case DT_REL:
        rel = address(value);
        break;
      case DT_RELSZ:
        relBytes = value;
        break;
      case DT_JMPREL:
        plt = address(value);
        break;
      case DT_PLTRELSZ:
        pltBytes = value;
        break;
      case DT_PLTREL:
        pltType = value;
        break;
      default:
        break;
    }
  }
  if (symbols == 0 || names == 0) return 1;
  const auto* symbolTable = reinterpret_cast<const ElfW(Sym)*>(symbols);
  const char* nameTable = reinterpret_cast<const char*>(names);
  const ImportVisitor& visit = *search.visit;
  if (rela != 0) VisitRelocations<ElfW(Rela)>(base, rela, relaBytes, symbolTable, nameTable, visit);
  if (rel != 0) VisitRelocations<ElfW(Rel)>(base, rel, relBytes, symbolTable, nameTable, visit);
  if (plt != 0 && pltType == DT_RELA) {
    VisitRelocations<ElfW(Rela)>(base, plt, pltBytes, symbolTable, nameTable, visit);
  } else if (plt != 0) {
    VisitRelocations<ElfW(Rel)>(base, plt, pltBytes, symbolTable, nameTable, visit);
  }
  search.found = true;
  return 1;
}

}  // namespace elf_detail

// Calls `visit` for every import slot of the loaded library that holds
// `inside`; returns false if no loaded library does.
inline bool ForEachImportSlot(const void* inside, const ImportVisitor& visit) {
  elf_detail::Search search{inside, &visit, false};
  dl_iterate_phdr(&elf_detail::VisitModule, &search);
  return search.found;
}

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_ELF_IMPORT_SLOTS_H_
