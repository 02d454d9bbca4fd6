// prioq_result.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_result.hpp"

static_assert(prioq::Status(E_QUEUE_FULL) == E_QUEUE_FULL, "a Status compares with its code");
static_assert(!prioq::Status(E_QUEUE_EMPTY).ok(), "only S_OK is ok");

// Keeps the object file from being empty.
extern prioq::Result (*const prioqResultHeaderCheck)(CQueue&) = &prioq::detail::Pop;
