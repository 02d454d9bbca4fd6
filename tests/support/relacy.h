// The model checker's header, without the macros it leaves behind.
//
// Relacy defines `new`, `delete`, `malloc` and the like (to track the test's
// own allocations, which these checks do not use), the memory orders,
// `assert`, `errno` and Windows names such as `Sleep` as macros, which would
// rewrite any header included after it: `= delete`, the standard library's
// atomics and Sleepers::Sleep among them. Undefining them here lets the
// checks include their headers in any order; they use Relacy's own names
// (rl::mo_seq_cst, RL_ASSERT).

#ifndef PRIOQ_TESTS_SUPPORT_RELACY_H_
#define PRIOQ_TESTS_SUPPORT_RELACY_H_

#include <relacy/relacy.hpp>

#undef new
#undef delete
#undef malloc
#undef calloc
#undef realloc
#undef free
#undef memory_order_relaxed
#undef memory_order_consume
#undef memory_order_acquire
#undef memory_order_release
#undef memory_order_acq_rel
#undef memory_order_seq_cst
#undef assert
#undef errno
#undef Sleep

#endif  // PRIOQ_TESTS_SUPPORT_RELACY_H_
