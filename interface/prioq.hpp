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
//                     that wakes every waiter
//
// What the helpers are made of and hosts do not include themselves, such as
// the waiting queue's sleeping primitive and its deadline, is in
// prioq_internal/.
//
// Nothing here throws unless the host asks for it (Status::ThrowIfFailed,
// Result::ValueOrThrow), and those two exist only when exceptions are on.
// The host guide shows all of it at work: docs/guide.md in the sources,
// share/doc/prioq/guide.md in a Windows SDK or the archive (beside
// include/), /usr/share/doc/libprioq-dev/guide.md from the Debian package.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_HPP_
#define PRIOQ_INTERFACE_PRIOQ_HPP_

#include "prioq.h"
#include "prioq_loader.hpp"
#include "prioq_queue.hpp"
#include "prioq_result.hpp"
#include "prioq_status.hpp"
#include "prioq_waiting.hpp"

#endif  // PRIOQ_INTERFACE_PRIOQ_HPP_
