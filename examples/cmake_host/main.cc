// Links prioq and uses it through prioq.hpp: an owning handle, typed
// results, two-phase consumption. Prints "cmake host: ok" and exits 0, or
// says what went wrong and exits 1.

#include <cstdio>
#include <prioq.hpp>

namespace {

bool Fail(const char* what, prioq::Status status) {
  std::fprintf(stderr, "cmake host: %s answered %s\n", what, status.name().c_str());
  return false;
}

bool Run() {
  auto [created, queue] = prioq::Queue::Create(&CreateQueue, &DeleteQueue);
  if (!created) return Fail("CreateQueue", created);
  for (std::uint32_t key = 1; key <= 3; ++key) {
    // Values 10, 20, 30 at priorities 1, 2, 3.
    if (prioq::Status s = queue.Push(key, key * 10, static_cast<std::int32_t>(key)); !s) {
      return Fail("Push", s);
    }
  }
  // Phase one claims the foremost entry, phase two removes it.
  const prioq::Result claimed = queue.MarkNext();
  if (!claimed.value || *claimed.value != 30) return Fail("MarkNext", claimed.status);
  if (prioq::Status s = queue.RemoveByValue(*claimed.value); !s) return Fail("RemoveByValue", s);
  queue.Close();
  if (prioq::Status s = queue.Push(4, 40, 0); s != E_UNEXPECTED) return Fail("Push after Close", s);
  std::uint32_t expected = 20;
  for (prioq::Result r = queue.Pop(); r.value; r = queue.Pop(), expected -= 10) {
    if (*r.value != expected) return Fail("Pop", r.status);
  }
  return expected == 0;
}

}  // namespace

int main() {
  if (!Run()) return 1;
  std::puts("cmake host: ok");
  return 0;
}
