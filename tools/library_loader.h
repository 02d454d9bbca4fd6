// Loads the prioq library at run time, as a customer's host does, and finds
// CreateQueue and DeleteQueue by their plain names.

#ifndef PRIOQ_TOOLS_LIBRARY_LOADER_H_
#define PRIOQ_TOOLS_LIBRARY_LOADER_H_

#include <string>

#include "prioq.h"

namespace prioq::tools {

class LoadedLibrary {
 public:
  // Loads `path`, or when it is empty the library built beside this program.
  // On failure, ok() is false and error() says why.
  explicit LoadedLibrary(const std::string& path);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool ok() const { return create_ != nullptr && delete_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  PFN_CREATE_QUEUE createQueue() const { return create_; }
  PFN_DELETE_QUEUE deleteQueue() const { return delete_; }

  // The file name of the library as built beside this program.
  static std::string DefaultPath();

 private:
  void* handle_ = nullptr;
  PFN_CREATE_QUEUE create_ = nullptr;
  PFN_DELETE_QUEUE delete_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace prioq::tools

#endif  // PRIOQ_TOOLS_LIBRARY_LOADER_H_
