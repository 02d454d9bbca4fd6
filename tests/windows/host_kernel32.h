// The kernel32 functions the freestanding MSVC-ABI test hosts call, and the
// few types and constants they take, where no Windows SDK headers are at
// hand. The hosts are programs of their own, so this is their list, apart
// from the library's platform layer; the import library comes from
// host_kernel32.def. WINAPI is __stdcall on x86; x64 has one convention and
// ignores it.

#ifndef PRIOQ_TESTS_WINDOWS_HOST_KERNEL32_H_
#define PRIOQ_TESTS_WINDOWS_HOST_KERNEL32_H_

#include <stddef.h>
#include <stdint.h>

#define WINAPI __stdcall

typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef void* LPVOID;
typedef struct HostModule* HMODULE;
typedef void* FARPROC;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define INFINITE 0xFFFFFFFFu
#define PAGE_READWRITE 0x04u

extern "C" {
__declspec(dllimport) HMODULE WINAPI LoadLibraryA(const char* name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) BOOL WINAPI FreeLibrary(HMODULE module);
__declspec(dllimport) HANDLE WINAPI
    CreateThread(void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                 DWORD flags, DWORD* threadId);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE handle);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned exitCode);
__declspec(dllimport) DWORD WINAPI GetTickCount(void);
__declspec(dllimport) BOOL WINAPI
    VirtualProtect(void* address, size_t bytes, DWORD protection, DWORD* oldProtection);
}

#endif  // PRIOQ_TESTS_WINDOWS_HOST_KERNEL32_H_
