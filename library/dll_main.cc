// The load-time routine. The library keeps no global state, so there is
// nothing to set up when a process or thread attaches, nor to tear down when
// it detaches.

#if defined(PRIOQ_FREESTANDING)
#include "platform/kernel32.h"
#else
#include <windows.h>
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
