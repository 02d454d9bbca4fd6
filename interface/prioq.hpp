// prioq.hpp: helpers for C++17 hosts, on top of prioq.h.
//
// prioq.h is the binary contract and stays all a host strictly needs. These
// helpers add the glue every C++ host otherwise writes itself, header-only
// and entirely on the host's side: nothing here crosses the boundary except
// the operations and the two functions of prioq.h. This header includes
// them all; a host that needs one part may include that part's header alone
// (each brings only what it needs: the status names, for one, no threads
// and no loader):
//
//   prioq_status.hpp  StatusName, ErrorCode, StatusCategory: names of the
//                     status codes and a std::error_category
//   prioq_result.hpp  Status, Result: typed results, the status and, where
//                     there is one, the value as std::optional<std::uint32_t>
//   prioq_queue.hpp   Queue: an owning, move-only handle that calls
//                     DeleteQueue
//   prioq_loader.hpp  Library: loads libprioq.so / prioq.dll by path at run
//                     time
//   prioq_waiting.hpp WaitingQueue: Pop, MarkNext, PopNextUnmarked that
//                     wait for an entry, Push that waits for room, Close
//                     that wakes every waiter; it sleeps on the primitive of
//                     prioq_sleepers.hpp until a deadline of
//                     prioq_deadline.hpp
//
// Nothing here throws unless the host asks for it (Status::ThrowIfFailed,
// Result::ValueOrThrow), and those two exist only when exceptions are on.
// The host guide shows all of it at work: docs/guide.md in the sources,
// share/doc/prioq/guide.md in a Windows SDK or the archive (beside
// include/), /usr/share/doc/libprioq-dev/guide.md from the Debian package.

// Older standards are refused here, with one message that ends the build,
// instead of failing deep inside the header. MSVC keeps __cplusplus at
// 199711L unless told otherwise (/Zc:__cplusplus) and gives the standard in
// _MSVC_LANG.
#if defined(_MSVC_LANG)
#define PRIOQ_HPP_LANGUAGE _MSVC_LANG
#elif defined(__cplusplus)
#define PRIOQ_HPP_LANGUAGE __cplusplus
#else
#define PRIOQ_HPP_LANGUAGE 0L
#endif
#if PRIOQ_HPP_LANGUAGE < 201703L
#if defined(_MSC_VER) && !defined(__clang__)
#error "prioq.hpp needs C++17 or later (/std:c++17); older C++ and C use prioq.h"
#else
// GCC and clang go on after #error, into the host's own code, with an error
// wherever it names prioq; a missing include ends the build at once, its
// name the one message (MSVC's #error ends it too).
#include <prioq.hpp needs C++17 or later (-std=c++17), older C++ and C use prioq.h>
#endif
#endif

// Below C++17 the parts are left out, so that the one message above is the
// only error.
#if !defined(PRIOQ_INTERFACE_PRIOQ_HPP_) && PRIOQ_HPP_LANGUAGE >= 201703L
#define PRIOQ_INTERFACE_PRIOQ_HPP_

#include "prioq.h"
#include "prioq_loader.hpp"
#include "prioq_queue.hpp"
#include "prioq_result.hpp"
#include "prioq_status.hpp"
#include "prioq_waiting.hpp"

#endif  // PRIOQ_INTERFACE_PRIOQ_HPP_
