// The Windows calls the timing host makes. The MinGW build has the
// toolchain's <windows.h>; the runtime-free MSVC-ABI build has no Windows
// SDK at hand, so it declares the few functions and types itself, with the
// layouts and calling conventions of 32-bit and 64-bit Windows (WINAPI is
// __stdcall on x86; x64 has one convention and ignores it). Its import
// library comes from kernel32.def.

#ifndef PRIOQ_BENCH_WINDOWS_KERNEL32_H_
#define PRIOQ_BENCH_WINDOWS_KERNEL32_H_

#if !defined(PRIOQ_FREESTANDING)

#include <windows.h>

#else

#include <stddef.h>
#include <stdint.h>

#define WINAPI __stdcall

typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef void* LPVOID;
typedef struct TimingHostModule* HMODULE;
typedef void* FARPROC;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

typedef union {
  struct {
    DWORD LowPart;
    long HighPart;
  } u;
  long long QuadPart;
} LARGE_INTEGER;

// Opaque to the host: 24 bytes on 32-bit Windows, 40 on 64-bit.
typedef struct {
  void* DebugInfo;
  long LockCount;
  long RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  uintptr_t SpinCount;
} CRITICAL_SECTION;

#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))
#define INFINITE 0xFFFFFFFFu

extern "C" {
__declspec(dllimport) HMODULE WINAPI LoadLibraryA(const char* name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) DWORD WINAPI GetLastError(void);
__declspec(dllimport) const char* WINAPI GetCommandLineA(void);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned exitCode);

__declspec(dllimport) BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
__declspec(dllimport) BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

__declspec(dllimport) HANDLE WINAPI GetProcessHeap(void);
__declspec(dllimport) void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
__declspec(dllimport) void* WINAPI
    HeapReAlloc(HANDLE heap, DWORD flags, void* memory, size_t bytes);
__declspec(dllimport) BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, void* memory);

__declspec(dllimport) void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section);

__declspec(dllimport) HANDLE WINAPI
    CreateThread(void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                 DWORD flags, DWORD* threadId);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE handle);
__declspec(dllimport) BOOL WINAPI SwitchToThread(void);
}

#endif

#endif  // PRIOQ_BENCH_WINDOWS_KERNEL32_H_
