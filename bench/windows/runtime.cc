// The little of a C runtime that the runtime-free timing host needs, which
// the compiler calls of its own accord: the marker that a program uses
// floating point, the handler in the slots of pure virtual functions, and,
// on 32-bit x86, the 64-bit division and remainder (the hold pattern's
// generator takes a 64-bit remainder), which the processor has no
// instruction for.

#include <stdint.h>

extern "C" {

int _fltused = 0;

// Reached only by calling a pure virtual function of an object under
// construction or destruction, which the host never does.
int __cdecl _purecall() {
  __builtin_trap();
}

}  // extern "C"

#if defined(_M_IX86)

namespace {

// A divisor of 32 bits, as the hold pattern's always is, takes two of the
// processor's 64-by-32-bit divisions, high word first, so that each
// quotient fits 32 bits; a wider one is divided by shift and subtract. Nothing
// here may divide 64-bit numbers in C++, or the compiler would call the
// helpers below.
uint64_t Divide(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  if (divisor == 0) __builtin_trap();
  if (divisor >> 32 == 0) {
    const uint32_t by = static_cast<uint32_t>(divisor);
    const uint32_t high = static_cast<uint32_t>(dividend >> 32);
    uint32_t low = static_cast<uint32_t>(dividend);
    uint32_t rest = high % by;
    __asm__("divl %2" : "+a"(low), "+d"(rest) : "rm"(by));
    *remainder = rest;
    return (static_cast<uint64_t>(high / by) << 32) | low;
  }
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  *remainder = rest;
  return quotient;
}

}  // namespace

// The helpers' names and convention are MSVC's: the arguments on the stack,
// taken off by the callee (as __stdcall does, but with no decoration of the
// name), the result in EDX:EAX.
extern "C" uint64_t __stdcall UnsignedDivide(uint64_t dividend,
                                             uint64_t divisor) __asm__("__aulldiv");
extern "C" uint64_t __stdcall UnsignedRemainder(uint64_t dividend,
                                                uint64_t divisor) __asm__("__aullrem");

extern "C" uint64_t __stdcall UnsignedDivide(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  return Divide(dividend, divisor, &remainder);
}

extern "C" uint64_t __stdcall UnsignedRemainder(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  Divide(dividend, divisor, &remainder);
  return remainder;
}

#endif
