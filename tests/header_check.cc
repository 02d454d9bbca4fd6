// The public header on its own must compile in any host: this file
// includes nothing else. On Windows it is also compiled with <windows.h>
// before and after it, as hosts do.

#if defined(PRIOQ_WINDOWS_H_FIRST)
#include <windows.h>
#endif

#include "prioq.h"

#if defined(PRIOQ_WINDOWS_H_LAST)
#include <windows.h>
#endif

static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(sizeof(CQueue) == sizeof(void*), "CQueue is its virtual table pointer alone");
static_assert(E_QUEUE_ITEM_MARKED == PRIOQ_HRESULT(0x800402BFu), "queue codes");

// Keeps the object file from being empty.
extern const PFN_CREATE_QUEUE prioqHeaderCheckCreate = nullptr;
