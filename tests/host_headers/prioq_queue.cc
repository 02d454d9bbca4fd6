// prioq_queue.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_queue.hpp"

// Keeps the object file from being empty.
prioq::CreatedQueue prioqQueueHeaderCheck(PFN_CREATE_QUEUE create, PFN_DELETE_QUEUE destroy) {
  return prioq::Queue::Create(create, destroy);
}
