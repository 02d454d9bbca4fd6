// The little of a C and C++ runtime that a freestanding MSVC-ABI DLL needs:
// the operator delete of the deleting destructors in the queue's virtual
// table, the handler the compiler puts in the slots of pure virtual
// functions, and memset, memmove and memcpy, which the compiler may call of
// its own accord to zero, fill or copy memory where the code asks for no
// call (the entry storage copies blocks and tables, the run index shifts
// slots): a build that does would otherwise fail to link.

#include "platform/freestanding_new.h"
#include "platform/kernel32.h"

// The queue frees its own block (CQueueImpl::operator delete), so the library
// never calls these. They are defined because the compiler may still emit the
// interface's own deleting destructor, which names them; a block freed here
// would go back to the heap it came from.
void operator delete(void* memory) noexcept {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

void operator delete(void* memory, size_t) noexcept {
  operator delete(memory);
}

// Written as the string instruction the processor has for it, so that no
// optimisation can turn the body back into a call of memset itself.
extern "C" void* __cdecl memset(void* destination, int byte, size_t count) {
  void* next = destination;
  __asm__ volatile("rep stosb" : "+D"(next), "+c"(count) : "a"(byte) : "memory");
  return destination;
}

// Forward, or backward when the destination overlaps the source's end.
extern "C" void* __cdecl memmove(void* destination, const void* source, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  if (to <= from || to >= from + count) {
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  } else if (count != 0) {
    to += count - 1;
    from += count - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  }
  return destination;
}

extern "C" void* __cdecl memcpy(void* destination, const void* source, size_t count) {
  void* next = destination;
  __asm__ volatile("rep movsb" : "+D"(next), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

// Reached only by calling a pure virtual function of a CQueue under
// construction or destruction, which the library never does.
extern "C" int __cdecl _purecall() {
  __builtin_trap();
}
