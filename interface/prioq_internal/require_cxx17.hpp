// The C++17 check of prioq.hpp and its parts, written once: each of those
// headers defines PRIOQ_INTERNAL_HEADER as its own name and includes this
// first. Below C++17 the build stops here with one message, naming that
// header, instead of failing deep inside it; from C++17 on this defines
// nothing, and it undefines PRIOQ_INTERNAL_HEADER either way. No include
// guard: every header that includes it is checked.
//
// prioq_internal/ holds what the helper headers are made of and hosts never
// include themselves. Installed, it sits beside prioq.h in the include
// directory (/usr/include on Debian); a name of its own that starts with
// the package's, rather than a generic internal/ or detail/, can be no other
// package's folder there.

// MSVC keeps __cplusplus at 199711L unless told otherwise (/Zc:__cplusplus)
// and gives the standard in _MSVC_LANG.
#if (defined(_MSVC_LANG) && _MSVC_LANG < 201703L) || \
    (!defined(_MSVC_LANG) && (!defined(__cplusplus) || __cplusplus < 201703L))
// GCC and clang go on after #error, into the host's own code, with an error
// wherever it names prioq; a missing include ends the build there, with its
// name as the one message, on every compiler: the header's own name and the
// sentence below, made one string, their tokens spelt as written here.
// clang-format off
#define PRIOQ_INTERNAL_TEXT(text) #text
#define PRIOQ_INTERNAL_REFUSAL(header) \
  PRIOQ_INTERNAL_TEXT(header needs C++17 or later (-std=c++17 or /std:c++17); older C++ and C use prioq.h)
// clang-format on
#include PRIOQ_INTERNAL_REFUSAL(PRIOQ_INTERNAL_HEADER)
#endif

#undef PRIOQ_INTERNAL_HEADER
