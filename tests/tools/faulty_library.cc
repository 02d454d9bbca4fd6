// A library that breaks one promise of the real one, for testing that a host
// (the prioq program) notices. It exports what the real library exports, loads
// the real library from its own directory, and wraps every queue it creates.
// The fault is read from the environment variable PRIOQ_FAULT when a queue is
// created:
//   none (or unset, or empty) every call goes straight to the real queue
//   accept-push-after-close   Close is ignored, so Push goes on queueing
//   hand-out-twice            the first Pop that finds the queue empty hands
//                             out, once, a value already removed
//   lose-entry                the first Push answers S_OK and queues nothing
//   foreign-status            the first Pop that finds the queue empty answers
//                             S_FALSE (0x00000001), which Pop never returns
//   foreign-push-status       the first Push answers S_FALSE and queues nothing
// Any other name makes CreateQueue fail with E_FAIL.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "prioq.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

enum class Fault {
  kNone,
  kAcceptPushAfterClose,
  kHandOutTwice,
  kLoseEntry,
  kForeignStatus,
  kForeignPushStatus,
  kUnknown,
};

// A status no operation of the interface returns.
const HRESULT kForeignStatusCode = PRIOQ_HRESULT(0x00000001u);

Fault FaultFromEnvironment() {
  struct Named {
    const char* name;
    Fault fault;
  };
  static const Named kFaults[] = {
      {"", Fault::kNone},
      {"none", Fault::kNone},
      {"accept-push-after-close", Fault::kAcceptPushAfterClose},
      {"hand-out-twice", Fault::kHandOutTwice},
      {"lose-entry", Fault::kLoseEntry},
      {"foreign-status", Fault::kForeignStatus},
      {"foreign-push-status", Fault::kForeignPushStatus},
  };
  const char* chosen = std::getenv("PRIOQ_FAULT");
  if (chosen == nullptr) return Fault::kNone;
  for (const Named& named : kFaults) {
    if (std::strcmp(chosen, named.name) == 0) return named.fault;
  }
  return Fault::kUnknown;
}

// The real library, loaded from the directory this library was loaded from.
class RealLibrary {
 public:
  RealLibrary();
  ~RealLibrary();
  RealLibrary(const RealLibrary&) = delete;
  RealLibrary& operator=(const RealLibrary&) = delete;

  bool ok() const { return create_ != nullptr && delete_ != nullptr; }
  HRESULT Create(CQueue** queue) const { return create_(queue); }
  HRESULT Delete(CQueue* queue) const { return delete_(queue); }

 private:
  void* handle_ = nullptr;
  PFN_CREATE_QUEUE create_ = nullptr;
  PFN_DELETE_QUEUE delete_ = nullptr;
};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

#if defined(_WIN32)
std::string OwnPath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&FaultFromEnvironment), &self)) {
    return "";
  }
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  return length == 0 || length == MAX_PATH ? "" : std::string(path, length);
}

RealLibrary::RealLibrary() {
  const std::string path = DirectoryOf(OwnPath()) + "\\" PRIOQ_REAL_LIBRARY;
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) return;
  handle_ = reinterpret_cast<void*>(module);
  create_ = reinterpret_cast<PFN_CREATE_QUEUE>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateQueue")));
  delete_ = reinterpret_cast<PFN_DELETE_QUEUE>(
      reinterpret_cast<void*>(GetProcAddress(module, "DeleteQueue")));
}

RealLibrary::~RealLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}
#else
std::string OwnPath() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&FaultFromEnvironment), &info) == 0 ||
      info.dli_fname == nullptr) {
    return "";
  }
  return info.dli_fname;
}

RealLibrary::RealLibrary() {
  const std::string path = DirectoryOf(OwnPath()) + "/" PRIOQ_REAL_LIBRARY;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return;
  create_ = reinterpret_cast<PFN_CREATE_QUEUE>(dlsym(handle_, "CreateQueue"));
  delete_ = reinterpret_cast<PFN_DELETE_QUEUE>(dlsym(handle_, "DeleteQueue"));
}

RealLibrary::~RealLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}
#endif

// Forwards every operation to a real queue, except where its fault says
// otherwise. Each fault fires at most once, whichever thread gets there first.
class FaultyQueue final : public CQueue {
 public:
  explicit FaultyQueue(Fault fault) : fault_(fault) {}

  // Creates the real queue behind this one.
  HRESULT Open() { return library_.ok() ? library_.Create(&real_) : E_FAIL; }

  // Gives the real queue back to the real library.
  HRESULT Shut() { return real_ == nullptr ? S_OK : library_.Delete(real_); }

  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) override {
    if (fault_ == Fault::kLoseEntry && Fire()) return S_OK;
    if (fault_ == Fault::kForeignPushStatus && Fire()) return kForeignStatusCode;
    return real_->Push(key, value, priority);
  }

  HRESULT Pop(std::uint32_t* pValue) override {
    const HRESULT status = real_->Pop(pValue);
    if (status == S_OK) Remember(*pValue);
    if (status != E_QUEUE_EMPTY) return status;
    if (fault_ == Fault::kForeignStatus && Fire()) return kForeignStatusCode;
    if (fault_ == Fault::kHandOutTwice && pValue != nullptr) return HandOutAgain(*pValue, status);
    return status;
  }

  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) override {
    const HRESULT status = real_->PopByKey(key, pValue);
    if (status == S_OK) Remember(*pValue);
    return status;
  }

  void SetMaxSize(std::uint32_t maxSize) override { real_->SetMaxSize(maxSize); }
  std::uint32_t GetMaxSize() override { return real_->GetMaxSize(); }
  bool IsEmpty() override { return real_->IsEmpty(); }

  HRESULT RemoveByValue(std::uint32_t value) override {
    const HRESULT status = real_->RemoveByValue(value);
    if (status == S_OK) Remember(value);
    return status;
  }

  HRESULT MarkNext(std::uint32_t* pValue) override { return real_->MarkNext(pValue); }

  HRESULT PopNextUnmarked(std::uint32_t* pValue) override {
    const HRESULT status = real_->PopNextUnmarked(pValue);
    if (status == S_OK) Remember(*pValue);
    return status;
  }

  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) override {
    const HRESULT status = real_->PopByKeyIfUnmarked(key, pValue);
    if (status == S_OK) Remember(*pValue);
    return status;
  }

  void Close() override {
    if (fault_ != Fault::kAcceptPushAfterClose) real_->Close();
  }

 private:
  static constexpr std::int64_t kNothingRemoved = -1;

  // True for the one call that gets to misbehave.
  bool Fire() { return !fired_.exchange(true); }

  // Keeps the first value removed, for hand-out-twice.
  void Remember(std::uint32_t value) {
    std::int64_t expected = kNothingRemoved;
    firstRemoved_.compare_exchange_strong(expected, value);
  }

  HRESULT HandOutAgain(std::uint32_t& value, HRESULT status) {
    const std::int64_t removed = firstRemoved_.load();
    if (removed == kNothingRemoved || !Fire()) return status;
    value = static_cast<std::uint32_t>(removed);
    return S_OK;
  }

  const Fault fault_;
  RealLibrary library_;
  CQueue* real_ = nullptr;
  std::atomic<bool> fired_{false};
  std::atomic<std::int64_t> firstRemoved_{kNothingRemoved};
};

}  // namespace

extern "C" PRIOQ_API HRESULT PRIOQ_CALL CreateQueue(CQueue** ppQueue) {
  if (ppQueue == nullptr) return E_INVALIDARG;
  const Fault fault = FaultFromEnvironment();
  if (fault == Fault::kUnknown) return E_FAIL;
  auto* queue = new (std::nothrow) FaultyQueue(fault);
  if (queue == nullptr) return E_OUTOFMEMORY;
  const HRESULT status = queue->Open();
  if (status != S_OK) {
    delete queue;
    return status;
  }
  *ppQueue = queue;
  return S_OK;
}

extern "C" PRIOQ_API HRESULT PRIOQ_CALL DeleteQueue(CQueue* pQueue) {
  if (pQueue == nullptr) return E_INVALIDARG;
  // Every queue a host holds from this library is one of ours.
  auto* queue = static_cast<FaultyQueue*>(pQueue);
  const HRESULT status = queue->Shut();
  delete queue;
  return status;
}
