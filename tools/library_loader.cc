/*
 * Opens a shared library for the lifetime of a LoadedLibrary and looks up its two entry points.
 * Each platform branch supplies the same helpers, so the class code below them is common to both.
 * The constructor opens, then resolves; the destructor closes, so the function pointers handed out
 * must not be called after the object is gone.
 */
#include "library_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace prioq::tools {
namespace {

#if defined(_WIN32)
constexpr const char* kLibraryName = "prioq.dll";

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A return equal to the buffer size means the path was cut short, so it is treated like a
  // failure.
  if (length == 0 || length == MAX_PATH) return ".";
  std::string program(path, length);
  const std::size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

void* Open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}

template <typename Function>
Function Find(void* handle, const char* name) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

void Close(void* handle) {
  FreeLibrary(static_cast<HMODULE>(handle));
}
#else
constexpr const char* kLibraryName = "libprioq.so.1";

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink neither terminates the text nor reports truncation. A completely filled buffer may
  // therefore hold a cut path and is rejected, and the string below is built from the returned
  // length.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return ".";
  std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

void* Open(const std::string& path, std::string& error) {
  // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, instead of at a
  // later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = dlerror();
  return handle;
}

template <typename Function>
Function Find(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

void Close(void* handle) {
  dlclose(handle);
}
#endif

}  // namespace

std::string LoadedLibrary::DefaultPath() {
  // On Linux the slash matters even for the "." fallback: dlopen takes "./libprioq.so.1" as a
  // path, but would look up a bare file name in the system's search directories.
  return ProgramDirectory() + "/" + kLibraryName;
}

LoadedLibrary::LoadedLibrary(const std::string& path) : path_(path.empty() ? DefaultPath() : path) {
  handle_ = Open(path_, error_);
  if (handle_ == nullptr) {
    error_ = "cannot load " + path_ + ": " + error_;
    // Both function pointers are still null here, which is what makes ok() false.
    return;
  }
  create_ = Find<PFN_CREATE_QUEUE>(handle_, "CreateQueue");
  delete_ = Find<PFN_DELETE_QUEUE>(handle_, "DeleteQueue");
  // One missing export is enough to fail. The library stays open until the destructor runs.
  if (!ok()) error_ = path_ + " does not export CreateQueue and DeleteQueue";
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) Close(handle_);
}

}  // namespace prioq::tools
