// The host helpers compile on their own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq.hpp"

static_assert(sizeof(prioq::kStatuses) / sizeof(prioq::kStatuses[0]) == 9, "nine statuses");

// Keeps the object file from being empty.
extern const char* const prioqHostHeaderCheckName = prioq::kLibraryFileName;
