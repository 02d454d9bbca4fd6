// A host written in C++98: it links the library, includes prioq.h in C++98
// or C++03 (or as an old MSVC, with no <stdint.h>), and calls every
// operation through CQueue, checking each status and value, the two entry
// points through the header's function types too. It uses nothing of C++11
// (no nullptr, no auto), so the header alone decides whether it compiles.
// Built without a C runtime for the MSVC ABI (CXX98_HOST_FREESTANDING), so it
// prints with WriteFile. Exit status 0 when every check passed, else 1.

#include "prioq.h"

#if defined(CXX98_HOST_FREESTANDING)
extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);
}

namespace {
void Write(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, 0);
}
}  // namespace
#else
#include <stdio.h>

namespace {
void Write(const char* text) {
  fputs(text, stdout);
}
}  // namespace
#endif

namespace {

void WriteNumber(unsigned number) {
  char digits[16];
  int at = 15;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + number % 10u);
    number /= 10u;
  } while (number != 0u);
  Write(digits + at);
}

unsigned passed = 0;
unsigned failed = 0;

void Check(bool ok, const char* what, int line) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  Write("FAILED line ");
  WriteNumber(static_cast<unsigned>(line));
  Write(": ");
  Write(what);
  Write("\n");
}

#define CHECK(condition) Check((condition), #condition, __LINE__)

// The value an out-pointer holds before a call that must not write it.
const std::uint32_t kUntouched = 0xDEADBEEFu;
std::uint32_t* const kNoValue = 0;

CQueue* NewQueue() {
  CQueue* queue = 0;
  CHECK(CreateQueue(&queue) == S_OK);
  CHECK(queue != 0);
  return queue;
}

void CheckEntryPoints() {
  PFN_CREATE_QUEUE create = CreateQueue;
  PFN_DELETE_QUEUE destroy = DeleteQueue;
  CHECK(create(0) == E_INVALIDARG);
  CHECK(destroy(0) == E_INVALIDARG);
  CQueue* queue = 0;
  CHECK(create(&queue) == S_OK && queue != 0);
  CHECK(destroy(queue) == S_OK);
  CHECK(sizeof(HRESULT) == 4 && sizeof(std::uint32_t) == 4 && sizeof(std::int32_t) == 4);
  CHECK(FAILED(E_QUEUE_EMPTY) && SUCCEEDED(S_OK));
}

// Every operation on a queue with no entry: each status in the order its
// conditions are tested, and no out-value written.
void CheckEmptyQueue() {
  CQueue* queue = NewQueue();
  std::uint32_t value = kUntouched;
  CHECK(queue->IsEmpty());
  CHECK(queue->GetMaxSize() == 0u);
  CHECK(queue->Pop(&value) == E_QUEUE_EMPTY);
  CHECK(queue->Pop(kNoValue) == E_QUEUE_EMPTY);
  CHECK(queue->PopByKey(1u, &value) == E_QUEUE_EMPTY);
  CHECK(queue->RemoveByValue(1u) == E_QUEUE_EMPTY);
  CHECK(queue->MarkNext(kNoValue) == E_INVALIDARG);
  CHECK(queue->MarkNext(&value) == E_QUEUE_EMPTY);
  CHECK(queue->PopNextUnmarked(kNoValue) == E_INVALIDARG);
  CHECK(queue->PopNextUnmarked(&value) == E_QUEUE_EMPTY);
  CHECK(queue->PopByKeyIfUnmarked(1u, kNoValue) == E_INVALIDARG);
  CHECK(queue->PopByKeyIfUnmarked(1u, &value) == E_QUEUE_EMPTY);
  CHECK(value == kUntouched);
  CHECK(DeleteQueue(queue) == S_OK);
}

// Order, marks and every kind of removal; keys, values and priorities all
// differ, so that arguments passed in the wrong order show.
void CheckOrderAndRemovals() {
  CQueue* queue = NewQueue();
  std::uint32_t value = kUntouched;
  CHECK(queue->Push(1u, 100u, 5) == S_OK);
  CHECK(queue->Push(2u, 200u, -7) == S_OK);
  CHECK(queue->Push(3u, 300u, 5) == S_OK);
  CHECK(queue->Push(4u, 400u, 2147483647) == S_OK);
  CHECK(queue->Push(5u, 500u, -2147483647 - 1) == S_OK);
  CHECK(!queue->IsEmpty());
  CHECK(queue->Pop(kNoValue) == E_INVALIDARG);
  CHECK(queue->PopByKey(1u, kNoValue) == E_INVALIDARG);

  // Queue order: 400, 100, 300, 200, 500.
  CHECK(queue->MarkNext(&value) == S_OK && value == 400u);
  CHECK(queue->PopNextUnmarked(&value) == S_OK && value == 100u);
  value = kUntouched;
  CHECK(queue->PopByKeyIfUnmarked(4u, &value) == E_QUEUE_ITEM_MARKED);
  CHECK(queue->PopByKeyIfUnmarked(9u, &value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->PopByKey(9u, &value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->RemoveByValue(999u) == E_QUEUE_NOT_FOUND);
  CHECK(value == kUntouched);
  CHECK(queue->PopByKeyIfUnmarked(3u, &value) == S_OK && value == 300u);
  CHECK(queue->PopByKey(2u, &value) == S_OK && value == 200u);
  CHECK(queue->MarkNext(&value) == S_OK && value == 500u);
  CHECK(queue->MarkNext(&value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->PopNextUnmarked(&value) == E_QUEUE_NOT_FOUND);
  CHECK(queue->RemoveByValue(400u) == S_OK);
  CHECK(queue->Pop(&value) == S_OK && value == 500u);
  CHECK(queue->IsEmpty());
  CHECK(DeleteQueue(queue) == S_OK);
}

// The limit and the closed state, and which of them Push reports first.
void CheckLimitAndClose() {
  CQueue* queue = NewQueue();
  std::uint32_t value = kUntouched;
  queue->SetMaxSize(2u);
  CHECK(queue->GetMaxSize() == 2u);
  CHECK(queue->Push(1u, 10u, 0) == S_OK);
  CHECK(queue->Push(2u, 20u, 1) == S_OK);
  CHECK(queue->Push(3u, 30u, 2) == E_QUEUE_FULL);
  queue->Close();
  queue->Close();
  CHECK(queue->Push(3u, 30u, 2) == E_QUEUE_FULL);
  CHECK(queue->Pop(&value) == S_OK && value == 20u);
  CHECK(queue->Push(3u, 30u, 2) == E_UNEXPECTED);
  queue->SetMaxSize(0u);
  CHECK(queue->Push(3u, 30u, 2) == E_UNEXPECTED);
  CHECK(queue->Pop(&value) == S_OK && value == 10u);
  CHECK(DeleteQueue(queue) == S_OK);
}

int Run() {
  CheckEntryPoints();
  CheckEmptyQueue();
  CheckOrderAndRemovals();
  CheckLimitAndClose();
  Write("c++98 host: ");
  WriteNumber(passed);
  Write(" passed, ");
  WriteNumber(failed);
  Write(" failed\n");
  return failed == 0 ? 0 : 1;
}

}  // namespace

#if defined(CXX98_HOST_FREESTANDING)
extern "C" void __cdecl Cxx98HostMain();
extern "C" void __cdecl Cxx98HostMain() {
  ExitProcess(static_cast<unsigned>(Run()));
}
#else
int main() {
  return Run();
}
#endif
