// The few kernel32 declarations a freestanding MSVC-ABI build needs, where
// no Windows SDK headers are at hand. Layouts and calling conventions are
// those of 32-bit and 64-bit Windows alike (WINAPI is __stdcall on x86; x64
// has one convention and ignores it); the import library comes from
// kernel32.def.

#ifndef PRIOQ_PLATFORM_KERNEL32_H_
#define PRIOQ_PLATFORM_KERNEL32_H_

#include <stddef.h>
#include <stdint.h>

#define WINAPI __stdcall
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef void* LPVOID;
typedef struct ModuleInstance* HINSTANCE;
typedef HINSTANCE HMODULE;

// The system's critical section: 24 bytes on 32-bit Windows, 40 on 64-bit,
// opaque to us.
typedef struct {
  void* DebugInfo;
  long LockCount;
  long RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  uintptr_t SpinCount;
} CRITICAL_SECTION;

extern "C" {
__declspec(dllimport) BOOL WINAPI
    InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
__declspec(dllimport) void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section);

__declspec(dllimport) HANDLE WINAPI GetProcessHeap(void);
__declspec(dllimport) void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
__declspec(dllimport) BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, void* memory);
}

#endif  // PRIOQ_PLATFORM_KERNEL32_H_
