// prioq_status.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_status.hpp"

static_assert(sizeof(prioq::kStatuses) / sizeof(prioq::kStatuses[0]) == 9, "nine statuses");

// Keeps the object file from being empty.
extern const prioq::StatusInfo* (*const prioqStatusHeaderCheck)(HRESULT) = &prioq::FindStatus;
