// prioq_loader.hpp: Library, which loads libprioq.so / prioq.dll by path at
// run time (dlopen, LoadLibrary) and makes queues from it, and the library's
// file name beside the running program, for C++17 hosts (part of
// prioq.hpp). Failures carry the system's own text.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_loader.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_LOADER_HPP_
#define PRIOQ_INTERFACE_PRIOQ_LOADER_HPP_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "prioq.h"
#include "prioq_queue.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace prioq {

// The library's file name: what its build makes and what a host ships.
#if defined(_WIN32)
inline constexpr char kLibraryFileName[] = "prioq.dll";
#else
inline constexpr char kLibraryFileName[] = "libprioq.so.1";
#endif

namespace detail {

#if defined(_WIN32)
// The system's text for `error`. Some texts have an insert for the file
// concerned ("%1 is not a valid Win32 application", error 193): it is filled
// with `subject`, by default with the words "the file".
inline std::string SystemErrorText(DWORD error, const std::string& subject = "the file") {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  std::string message(text, length);
  for (std::size_t at = message.find("%1"); at != std::string::npos;
       at = message.find("%1", at + subject.size())) {
    message.replace(at, 2, subject);
  }
  if (!message.empty()) message += " ";
  return message + "(error " + std::to_string(error) + ")";
}

inline void* OpenModule(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) error = SystemErrorText(GetLastError(), path);
  return reinterpret_cast<void*>(module);
}

inline void* FindInModule(void* module, const char* name, std::string& error) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
  if (address == nullptr) error = SystemErrorText(GetLastError());
  return reinterpret_cast<void*>(address);
}

inline void CloseModule(void* module) noexcept {
  FreeLibrary(static_cast<HMODULE>(module));
}

inline std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return ".";
  const std::string program(path, length);
  const std::size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

constexpr char kPathSeparator = '\\';
#else
inline void* OpenModule(const std::string& path, std::string& error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) error = dlerror();
  return module;
}

inline void* FindInModule(void* module, const char* name, std::string& error) {
  dlerror();  // a null result is a failure only when dlerror says so
  void* address = dlsym(module, name);
  if (const char* text = dlerror()) error = text;
  return address;
}

inline void CloseModule(void* module) noexcept {
  dlclose(module);
}

inline std::string ProgramDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return ".";
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

constexpr char kPathSeparator = '/';
#endif

}  // namespace detail

// The library's file name in the directory of the running program, where a
// host that ships the library beside itself keeps it.
inline std::string LibraryBesideProgram() {
  return detail::ProgramDirectory() + detail::kPathSeparator + kLibraryFileName;
}

// A loaded prioq library (dlopen / LoadLibrary) and its two functions,
// found under their plain names. Copies share the loaded module, which is
// unloaded when the last copy, and the last queue made from it, is gone.
class Library {
 public:
  // Nothing loaded.
  Library() = default;

  // Loads the library at `path` and finds CreateQueue and DeleteQueue. On
  // failure ok() is false and error() names the path and gives the system's
  // own text (dlerror, FormatMessage).
  static Library Load(const std::string& path) {
    Library library;
    library.path_ = path;
    std::string why;
    void* const module = detail::OpenModule(path, why);
    if (module == nullptr) {
      library.error_ = "cannot load " + path + ": " + why;
      return library;
    }
    std::shared_ptr<void> loaded(module, detail::CloseModule);
    const auto create =
        reinterpret_cast<PFN_CREATE_QUEUE>(detail::FindInModule(module, "CreateQueue", why));
    if (create == nullptr) {
      library.error_ = path + " has no function CreateQueue: " + why;
      return library;
    }
    const auto destroy =
        reinterpret_cast<PFN_DELETE_QUEUE>(detail::FindInModule(module, "DeleteQueue", why));
    if (destroy == nullptr) {
      library.error_ = path + " has no function DeleteQueue: " + why;
      return library;
    }
    library.module_ = std::move(loaded);
    library.create_ = create;
    library.destroy_ = destroy;
    return library;
  }

  bool ok() const noexcept { return module_ != nullptr; }
  explicit operator bool() const noexcept { return ok(); }
  const std::string& path() const noexcept { return path_; }
  const std::string& error() const noexcept { return error_; }  // empty when ok()

  // The two functions; null unless ok().
  PFN_CREATE_QUEUE createFunction() const noexcept { return create_; }
  PFN_DELETE_QUEUE deleteFunction() const noexcept { return destroy_; }

  // A new queue from this library, which stays loaded while the queue
  // lives. Must not be called unless ok().
  CreatedQueue CreateQueue() const { return Queue::Create(create_, destroy_, module_); }

 private:
  std::shared_ptr<void> module_;
  PFN_CREATE_QUEUE create_ = nullptr;
  PFN_DELETE_QUEUE destroy_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_LOADER_HPP_
