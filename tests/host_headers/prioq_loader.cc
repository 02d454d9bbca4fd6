// prioq_loader.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_loader.hpp"

// Keeps the object file from being empty.
prioq::Library prioqLoaderHeaderCheck() {
  return prioq::Library::Load(prioq::LibraryBesideProgram());
}
