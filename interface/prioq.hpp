// prioq.hpp: helpers for C++17 hosts, on top of prioq.h.
//
// prioq.h is the binary contract and stays all a host strictly needs. This
// header adds the glue every C++ host otherwise writes itself, header-only
// and entirely on the host's side: nothing here crosses the boundary except
// the operations and the two functions of prioq.h.
//
//   Status, Result    typed results: the status, and the value where there is
//                     one, as std::optional<std::uint32_t>
//   StatusName, ErrorCode, StatusCategory
//                     names of the status codes and a std::error_category
//   Queue             an owning, move-only handle that calls DeleteQueue
//   Library           loads libprioq.so / prioq.dll by path at run time
//   WaitingQueue      Pop, MarkNext, PopNextUnmarked that wait for an entry,
//                     Push that waits for room, Close that wakes every waiter
//
// Nothing here throws unless the host asks for it (Status::ThrowIfFailed,
// Result::ValueOrThrow), and those two exist only when exceptions are on.
// The host guide shows all of it at work: docs/guide.md in the sources,
// share/doc/prioq/guide.md in every package (beside include/ in a Windows
// SDK or the archive, /usr/share/doc/prioq/ from the Debian package).

// Older standards are refused here, with one message, instead of failing
// deep inside the header. MSVC keeps __cplusplus at 199711L unless told
// otherwise (/Zc:__cplusplus) and gives the standard in _MSVC_LANG.
#if defined(_MSVC_LANG)
#define PRIOQ_HPP_LANGUAGE _MSVC_LANG
#elif defined(__cplusplus)
#define PRIOQ_HPP_LANGUAGE __cplusplus
#else
#define PRIOQ_HPP_LANGUAGE 0L
#endif
#if PRIOQ_HPP_LANGUAGE < 201703L
#error "prioq.hpp needs C++17 or later (-std=c++17, /std:c++17); older C++ and C use prioq.h"
#endif

#if !defined(PRIOQ_INTERFACE_PRIOQ_HPP_) && PRIOQ_HPP_LANGUAGE >= 201703L
#define PRIOQ_INTERFACE_PRIOQ_HPP_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "prioq.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
#define PRIOQ_HPP_EXCEPTIONS 1
#else
#define PRIOQ_HPP_EXCEPTIONS 0
#endif

namespace prioq {

// ---------------------------------------------------------------------------
// Status codes: names, meanings, std::error_code.

struct StatusInfo {
  HRESULT code;
  const char* name;     // "E_QUEUE_EMPTY"
  const char* meaning;  // "the queue holds no entry"
};

// Every status the library returns.
inline constexpr StatusInfo kStatuses[] = {
    {S_OK, "S_OK", "success"},
    {E_INVALIDARG, "E_INVALIDARG", "a required pointer argument is null"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "an allocation failed"},
    {E_FAIL, "E_FAIL", "destruction raised an exception"},
    {E_UNEXPECTED, "E_UNEXPECTED", "Push on a closed queue"},
    {E_QUEUE_FULL, "E_QUEUE_FULL", "Push on a queue that holds its limit of entries"},
    {E_QUEUE_EMPTY, "E_QUEUE_EMPTY", "the queue holds no entry"},
    {E_QUEUE_NOT_FOUND, "E_QUEUE_NOT_FOUND", "no entry meets the operation's condition"},
    {E_QUEUE_ITEM_MARKED, "E_QUEUE_ITEM_MARKED", "the entry found by key is marked"},
};

// The entry of kStatuses for `code`, or null when the library never
// returns it.
inline const StatusInfo* FindStatus(HRESULT code) noexcept {
  for (const StatusInfo& info : kStatuses) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// "S_OK", "E_QUEUE_EMPTY", ...; any other code as "0x%08X".
inline std::string StatusName(HRESULT code) {
  if (const StatusInfo* info = FindStatus(code)) return info->name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

namespace detail {

class StatusCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "prioq"; }

  // "E_QUEUE_EMPTY: the queue holds no entry".
  std::string message(int value) const override {
    const HRESULT code = static_cast<HRESULT>(value);
    const StatusInfo* info = FindStatus(code);
    return StatusName(code) + ": " + (info != nullptr ? info->meaning : "not a prioq status");
  }

  // The two codes with a portable meaning compare equal to it, so that
  // `error == std::errc::not_enough_memory` holds for E_OUTOFMEMORY.
  std::error_condition default_error_condition(int value) const noexcept override {
    const HRESULT code = static_cast<HRESULT>(value);
    if (code == E_OUTOFMEMORY) return std::make_error_condition(std::errc::not_enough_memory);
    if (code == E_INVALIDARG) return std::make_error_condition(std::errc::invalid_argument);
    return std::error_condition(value, *this);
  }
};

}  // namespace detail

// The category of prioq's status codes. S_OK is 0, so an error_code made
// from it means "no error". (Each module of the host that includes this
// header has its own instance; compare codes within one module.)
inline const std::error_category& StatusCategory() noexcept {
  static const detail::StatusCategoryImpl category;
  return category;
}

// The status as a std::error_code of StatusCategory(); value() gives the
// HRESULT back.
inline std::error_code ErrorCode(HRESULT code) noexcept {
  return std::error_code(static_cast<int>(code), StatusCategory());
}

// ---------------------------------------------------------------------------
// Typed results.

// The status of an operation that hands nothing back. Converts from an
// HRESULT and compares with one: `if (queue.Push(1, 2, 3) == E_QUEUE_FULL)`.
class Status {
 public:
  constexpr Status() noexcept = default;
  constexpr Status(HRESULT code) noexcept : code_(code) {}  // NOLINT: implicit on purpose

  constexpr HRESULT code() const noexcept { return code_; }
  constexpr bool ok() const noexcept { return code_ == S_OK; }
  constexpr explicit operator bool() const noexcept { return ok(); }
  std::string name() const { return StatusName(code_); }
  std::error_code error() const noexcept { return ErrorCode(code_); }

#if PRIOQ_HPP_EXCEPTIONS
  // For hosts that prefer exceptions: throws std::system_error carrying
  // error() unless the status is S_OK.
  void ThrowIfFailed(const char* what) const {
    if (!ok()) throw std::system_error(error(), what);
  }
#endif

  friend constexpr bool operator==(Status a, Status b) noexcept {
    return a.code_ == b.code_;
  }
  friend constexpr bool operator!=(Status a, Status b) noexcept {
    return a.code_ != b.code_;
  }

 private:
  HRESULT code_ = S_OK;
};

// The outcome of an operation that hands a value back: `value` is set
// exactly when `status` is S_OK. The status tells the failures apart, such
// as E_QUEUE_EMPTY (nothing queued) from E_QUEUE_NOT_FOUND (nothing that
// matches). Works with structured bindings: `auto [status, value] = ...`.
struct Result {
  Status status;
  std::optional<std::uint32_t> value;

  explicit operator bool() const noexcept { return value.has_value(); }

#if PRIOQ_HPP_EXCEPTIONS
  // The value, or std::system_error carrying the status.
  std::uint32_t ValueOrThrow(const char* what) const {
    status.ThrowIfFailed(what);
    return *value;
  }
#endif
};

namespace detail {

// The library's call with an out-value, as a Result. On failure the library
// writes nothing, so the value is taken only on S_OK.
template <typename Call>
Result Take(Call call) {
  std::uint32_t value = 0;
  const HRESULT code = call(&value);
  if (code != S_OK) return Result{Status(code), std::nullopt};
  return Result{Status(code), value};
}

inline Result Pop(CQueue& queue) {
  return Take([&](std::uint32_t* out) { return queue.Pop(out); });
}
inline Result PopByKey(CQueue& queue, std::uint32_t key) {
  return Take([&](std::uint32_t* out) { return queue.PopByKey(key, out); });
}
inline Result MarkNext(CQueue& queue) {
  return Take([&](std::uint32_t* out) { return queue.MarkNext(out); });
}
inline Result PopNextUnmarked(CQueue& queue) {
  return Take([&](std::uint32_t* out) { return queue.PopNextUnmarked(out); });
}
inline Result PopByKeyIfUnmarked(CQueue& queue, std::uint32_t key) {
  return Take([&](std::uint32_t* out) { return queue.PopByKeyIfUnmarked(key, out); });
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The owning handle.

struct CreatedQueue;

// Owns one queue and gives it back to DeleteQueue when it goes. Move-only.
// Each operation is the one of the same name in prioq.h, with the same
// contract and thread safety, and a typed result. A handle made from a
// Library keeps that library loaded while it lives.
//
// An empty handle (made by default, moved from, or from a failed Create)
// holds no queue; only get(), Delete(), the bool conversion and assignment
// may be used on it.
class Queue {
 public:
  Queue() noexcept = default;
  ~Queue() { Delete(); }
  Queue(Queue&& other) noexcept { Swap(other); }
  Queue& operator=(Queue&& other) noexcept {
    if (this != &other) {
      Delete();
      Swap(other);
    }
    return *this;
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Creates a queue with `create` and takes it over, to be given back to
  // `destroy`. With the library linked: Queue::Create(&CreateQueue,
  // &DeleteQueue). `keepLoaded`, if any, is held as long as the queue.
  static CreatedQueue Create(PFN_CREATE_QUEUE create, PFN_DELETE_QUEUE destroy,
                             std::shared_ptr<const void> keepLoaded = nullptr);

  explicit operator bool() const noexcept { return queue_ != nullptr; }
  CQueue* get() const noexcept { return queue_; }
  CQueue& operator*() const noexcept { return *queue_; }
  CQueue* operator->() const noexcept { return queue_; }

  // Gives the queue back to DeleteQueue now and leaves the handle empty.
  // Returns DeleteQueue's status; S_OK for an empty handle. As with
  // DeleteQueue, no other thread may be inside an operation on the queue.
  Status Delete() noexcept {
    if (queue_ == nullptr) return S_OK;
    CQueue* const queue = std::exchange(queue_, nullptr);
    const Status status = destroy_(queue);
    destroy_ = nullptr;
    keepLoaded_.reset();
    return status;
  }

  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return queue_->Push(key, value, priority);
  }
  Result Pop() { return detail::Pop(*queue_); }
  Result PopByKey(std::uint32_t key) { return detail::PopByKey(*queue_, key); }
  void SetMaxSize(std::uint32_t maxSize) { queue_->SetMaxSize(maxSize); }
  std::uint32_t GetMaxSize() { return queue_->GetMaxSize(); }
  bool IsEmpty() { return queue_->IsEmpty(); }
  Status RemoveByValue(std::uint32_t value) { return queue_->RemoveByValue(value); }
  Result MarkNext() { return detail::MarkNext(*queue_); }
  Result PopNextUnmarked() { return detail::PopNextUnmarked(*queue_); }
  Result PopByKeyIfUnmarked(std::uint32_t key) { return detail::PopByKeyIfUnmarked(*queue_, key); }
  void Close() { queue_->Close(); }

 private:
  Queue(CQueue* queue, PFN_DELETE_QUEUE destroy, std::shared_ptr<const void> keepLoaded) noexcept
      : queue_(queue), destroy_(destroy), keepLoaded_(std::move(keepLoaded)) {}

  void Swap(Queue& other) noexcept {
    std::swap(queue_, other.queue_);
    std::swap(destroy_, other.destroy_);
    keepLoaded_.swap(other.keepLoaded_);
  }

  CQueue* queue_ = nullptr;
  PFN_DELETE_QUEUE destroy_ = nullptr;
  std::shared_ptr<const void> keepLoaded_;
};

// CreateQueue's status and, when it is S_OK, the queue:
// `auto [status, queue] = Queue::Create(...)`.
struct CreatedQueue {
  Status status;
  Queue queue;
};

inline CreatedQueue Queue::Create(PFN_CREATE_QUEUE create, PFN_DELETE_QUEUE destroy,
                                  std::shared_ptr<const void> keepLoaded) {
  CQueue* queue = nullptr;
  const Status status = create(&queue);
  if (!status.ok()) return CreatedQueue{status, Queue()};
  return CreatedQueue{status, Queue(queue, destroy, std::move(keepLoaded))};
}

// ---------------------------------------------------------------------------
// Loading the library at run time.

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

// ---------------------------------------------------------------------------
// Waiting instead of polling.

// Adds waiting to a queue: Pop, MarkNext and PopNextUnmarked that wait until
// they find an entry, Push that waits while the queue is full, each for at
// most a timeout (or without one); and Close, which wakes every waiter. The
// queue must outlive this object; it does not own it.
//
// The rule: while a WaitingQueue is in use, every call that changes the
// queue goes through it - every producer, every consumer, every remover,
// SetMaxSize and Close. A change made past it wakes nobody: a waiter for an
// entry pushed directly, or for room made by a direct removal, sleeps on
// until its timeout (or for good). Only IsEmpty and GetMaxSize, which change
// nothing, may also be called on the queue directly.
//
// After Close, waits for an entry no longer wait: they return what the queue
// holds, or at once their failure when nothing is left for them (a MarkNext
// finds nothing left once every remaining entry is marked). Pushes fail at
// once with the library's status. So a waiting call without a timeout
// returns no value only once the queue is closed and has nothing for it.
//
// Design. Waiting happens here, on the host's side, on condition variables
// under this object's own mutex - never inside the library, whose lock is
// held only for the one quick call it makes, and never with this mutex
// held. A call first simply tries the library. Only when it must wait does
// it announce itself (a count of sleepers per kind of wait: for any entry,
// for an unmarked entry, for room), try once more, and sleep. A change that
// succeeds looks at the count of the kind it serves, and only when someone
// is announced and no wakeup is on its way to that kind already does it
// take the mutex and wake one. A waiter that wakes looks after the changes
// that found its wakeup on its way: it tries again and, while it still
// sees work, wakes the next sleeper - a cascade, with nothing owed or
// counted. So a producer far faster than its consumers wakes one sleeper,
// not one per entry, and consumers already awake take entries without
// sleeping; when nobody waits a call costs the library call and a few
// atomic reads: no mutex, no notification. There is no polling.
//
// Why no wakeup is lost, as invariants (the test that checks each):
//  1. Announced before the last try. A waiter counts itself among its
//     kind's sleepers before its last try, and stays counted until it has
//     taken the mutex after its sleep. The library's lock orders that try
//     against a change: a change the try missed sees the count. (Every
//     scenario in waiting_scenario_test; WaitingStressTest.)
//  2. No sleep through a wakeup. A wakeup is sent under the mutex and
//     recorded (the kind's epoch); a waiter sleeps only if, under the
//     mutex, none came since it announced itself. (WaitingStressTest.)
//  3. Every change wakes the kind it serves: a push a waiter for an
//     unmarked entry (only a push serves those), or else a Pop; a MarkNext
//     a Pop (a marked entry is still one a Pop takes); a removal a Push; a
//     new limit every Push; Close every waiter. (EachPushReachesOneMore-
//     Sleeper, APushServesAMarkerFirstAndTheMarkWakesAPop, AMarkMadeBy-
//     AnyoneWakesASleepingPop, EachRemovalLetsOneMorePushThrough, ANewLimit-
//     LetsThroughAsManyPushesAsItMakesRoomFor, CloseReleasesEveryWaiter-
//     AndLaterCallsDoNotWait.)
//  4. One wakeup on its way per kind, and its taker looks after it. A
//     change that finds one on its way wakes nobody. Whoever clears it,
//     under the mutex, then tries again or leaves, and wakes the next
//     sleeper of the kind (or else a Pop) while it still sees work: so a
//     change that woke nobody is seen by a look made after it, and a Pop
//     woken for a marked entry that takes a newer one ahead of it still
//     sees the marked one. (EachPushReachesOneMoreSleeper, EachRemovalLets-
//     OneMorePushThrough: changes back to back, several sleepers; AMarked-
//     EntryPassedOverIsStillTaken; ATakerWithNoneOfItsKindLeftWakesAPop.)
//  5. A waiter back from its sleep, for whatever reason, tries again before
//     it sleeps again or gives up at its timeout; one that leaves having
//     taken up a wakeup passes it on as in 4. (TimedWaitsReturnPromptly-
//     WhenServed; WaitingStressTest with timed waits.)
//
// Thread-safe: any number of threads may call any operation at once. It
// must not be destroyed while a call on it is running.
class WaitingQueue {
 public:
  explicit WaitingQueue(CQueue& queue) noexcept : queue_(queue) { unmarked_.fallback = &entry_; }
  WaitingQueue(const WaitingQueue&) = delete;
  WaitingQueue& operator=(const WaitingQueue&) = delete;

  // Push, waiting while the queue is full (E_QUEUE_FULL) and open. Returns
  // S_OK once the entry is queued, E_QUEUE_FULL when the timeout passes (or
  // the queue is closed while full), E_UNEXPECTED on a closed queue, as the
  // library does. A zero timeout tries once.
  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return PushUntil(key, value, priority, Deadline::Never());
  }
  template <typename Rep, typename Period>
  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority,
              const std::chrono::duration<Rep, Period>& timeout) {
    return PushUntil(key, value, priority, Deadline::After(timeout));
  }

  // Pop, waiting while the queue is empty and open. Returns the value, or
  // E_QUEUE_EMPTY when the timeout passes or the queue is closed and empty.
  Result Pop() { return PopUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result Pop(const std::chrono::duration<Rep, Period>& timeout) {
    return PopUntil(Deadline::After(timeout));
  }

  // MarkNext, waiting while no entry is unmarked and the queue is open.
  // Returns the value marked, or E_QUEUE_EMPTY / E_QUEUE_NOT_FOUND (every
  // entry is marked) when the timeout passes or the queue is closed.
  Result MarkNext() { return MarkNextUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result MarkNext(const std::chrono::duration<Rep, Period>& timeout) {
    return MarkNextUntil(Deadline::After(timeout));
  }

  // PopNextUnmarked, waiting as MarkNext does.
  Result PopNextUnmarked() { return PopNextUnmarkedUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result PopNextUnmarked(const std::chrono::duration<Rep, Period>& timeout) {
    return PopNextUnmarkedUntil(Deadline::After(timeout));
  }

  // The other changes, which do not wait but must come through here so that
  // waiters for room hear of the room they make.
  Result PopByKey(std::uint32_t key) { return Removed(detail::PopByKey(queue_, key)); }
  Status RemoveByValue(std::uint32_t value) {
    const Status status = queue_.RemoveByValue(value);
    if (status.ok()) Wake(room_);
    return status;
  }
  Result PopByKeyIfUnmarked(std::uint32_t key) {
    return Removed(detail::PopByKeyIfUnmarked(queue_, key));
  }
  // A new limit may make room: every waiting Push tries again.
  void SetMaxSize(std::uint32_t maxSize) {
    queue_.SetMaxSize(maxSize);
    WakeAll(room_);
  }

  // Close the queue and wake every waiter; see above for what waits do then.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.Close();
      closed_.store(true);
    }
    entry_.ready.notify_all();
    unmarked_.ready.notify_all();
    room_.ready.notify_all();
  }

  // How many calls wait right now, by what they wait for: each has
  // announced itself and is about to sleep, asleep, or just woken. A
  // snapshot, for monitoring and tests.
  struct Waiters {
    std::uint32_t forEntry;     // Pop
    std::uint32_t forUnmarked;  // MarkNext, PopNextUnmarked
    std::uint32_t forRoom;      // Push
  };
  Waiters Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Waiters{entry_.count.load(), unmarked_.count.load(), room_.count.load()};
  }

  bool IsClosed() const noexcept { return closed_.load(); }
  std::uint32_t GetMaxSize() { return queue_.GetMaxSize(); }
  bool IsEmpty() { return queue_.IsEmpty(); }

 private:
  using Clock = std::chrono::steady_clock;

  // When a wait gives up: at a point in time, or never.
  class Deadline {
   public:
    static Deadline Never() { return Deadline(true, Clock::time_point()); }

    template <typename Rep, typename Period>
    static Deadline After(const std::chrono::duration<Rep, Period>& timeout) {
      if (timeout <= timeout.zero()) return Deadline(false, Clock::now());
      // Beyond about thirty years the sum would risk overflow; that is never.
      if (std::chrono::duration<double>(timeout).count() > 1e9) return Never();
      return Deadline(false, Clock::now() + std::chrono::ceil<Clock::duration>(timeout));
    }

    // Sleeps on `ready` until woken or the deadline; false, without
    // sleeping, when the deadline has passed already.
    bool Wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock) const {
      if (never_) {
        ready.wait(lock);
        return true;
      }
      if (Clock::now() >= at_) return false;
      ready.wait_until(lock, at_);
      return true;
    }

   private:
    Deadline(bool never, Clock::time_point at) : never_(never), at_(at) {}
    bool never_;
    Clock::time_point at_;
  };

  // The threads asleep (or about to be) for one kind of change.
  struct Sleepers {
    std::condition_variable ready;
    // The waiters announced; whether a wakeup is on its way that no waiter
    // has cleared yet (set and cleared under the mutex); and how many
    // wakeups were ever sent (under the mutex), which a waiter compares
    // before it sleeps.
    std::atomic<std::uint32_t> count{0};
    std::atomic<bool> signalled{false};
    std::atomic<std::uint32_t> epoch{0};
    // Who else may take what is left when none of this kind sleeps: a Pop
    // takes any entry.
    Sleepers* fallback = nullptr;
  };

  // The statuses that mean "nothing for you yet": worth waiting out.
  static bool WorthWaiting(Status status) noexcept {
    return status == E_QUEUE_EMPTY || status == E_QUEUE_NOT_FOUND || status == E_QUEUE_FULL;
  }
  static Status StatusOf(Status status) noexcept { return status; }
  static Status StatusOf(const Result& result) noexcept { return result.status; }

  // Tries `attempt` until it is not worth waiting, the queue is closed or
  // the deadline passes, sleeping among `sleepers` in between.
  template <typename Attempt>
  auto Await(Sleepers& sleepers, const Deadline& deadline, Attempt attempt) -> decltype(attempt()) {
    auto outcome = attempt();
    for (;;) {
      if (!WorthWaiting(StatusOf(outcome)) || closed_.load()) return outcome;
      const std::uint32_t seen = sleepers.epoch.load();
      sleepers.count.fetch_add(1);
      outcome = attempt();  // announced: a change from now on wakes us
      bool again = false;   // woken, or closed: worth another try
      bool tookUp = false;  // cleared the wakeup on its way to this kind
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (WorthWaiting(StatusOf(outcome))) {
          again = closed_.load() || sleepers.epoch.load() != seen ||
                  deadline.Wait(sleepers.ready, lock);
        }
        sleepers.count.fetch_sub(1);
        tookUp = sleepers.signalled.exchange(false);
      }
      if (!again) {
        // Leaving, served or at the deadline: a wakeup taken up goes on.
        if (tookUp) PassOn(sleepers, true);
        return outcome;
      }
      outcome = attempt();
      PassOn(sleepers, !WorthWaiting(StatusOf(outcome)));
    }
  }

  // A waiter that has taken up a wakeup, or tried again after one: the
  // changes that found a wakeup on its way woke nobody, so it looks after
  // them. Having taken something (or leaving), it wakes the next sleeper of
  // its kind, or else a Pop, while it still sees work for them: entries
  // queued, or, after a push, perhaps more room (the next Push finds out).
  // Having found nothing, it leaves nothing behind: what the changes before
  // its try brought was taken, or marked, and each mark wakes a Pop.
  void PassOn(Sleepers& sleepers, bool served) {
    if (!served) return;
    if (&sleepers == &room_) {
      Wake(room_);
      return;
    }
    Sleepers* const fallback = sleepers.fallback;
    if (!Wakeable(sleepers) && (fallback == nullptr || !Wakeable(*fallback))) return;
    if (!queue_.IsEmpty()) Wake(sleepers, fallback);
  }

  // Someone to wake, and no wakeup on its way already.
  static bool Wakeable(const Sleepers& sleepers) noexcept {
    return sleepers.count.load() != 0 && !sleepers.signalled.load();
  }

  // After a change that lets one sleeper through: wakes one of `preferred`,
  // or else one of `otherwise`, unless a wakeup is on its way to that kind
  // already (its taker looks after this change). Sent under the mutex, so a
  // waiter between its announcement and its sleep either sees the epoch
  // moved or is asleep when the notification comes.
  void Wake(Sleepers& preferred, Sleepers* otherwise = nullptr) {
    Sleepers* target = &preferred;
    if (preferred.count.load() == 0) {
      if (otherwise == nullptr || otherwise->count.load() == 0) return;
      target = otherwise;
    }
    if (target->signalled.load()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = preferred.count.load() != 0 ? &preferred : otherwise;
      if (target == nullptr || target->count.load() == 0 || target->signalled.load()) return;
      target->signalled.store(true);
      target->epoch.fetch_add(1);
    }
    target->ready.notify_one();
  }

  void WakeAll(Sleepers& sleepers) {
    if (sleepers.count.load() == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleepers.signalled.store(true);
      sleepers.epoch.fetch_add(1);
    }
    sleepers.ready.notify_all();
  }

  Status PushUntil(std::uint32_t key, std::uint32_t value, std::int32_t priority,
                   const Deadline& deadline) {
    const Status status = Await(room_, deadline, [&] { return queue_.Push(key, value, priority); });
    if (status.ok()) {
      // One new entry serves one sleeper. Only a push serves those waiting
      // for an unmarked entry, so they come first; if one of them marks the
      // entry, a sleeping Pop is woken then (see MarkNextUntil).
      Wake(unmarked_, &entry_);
    }
    return status;
  }

  Result PopUntil(const Deadline& deadline) {
    return Removed(Await(entry_, deadline, [&] { return detail::Pop(queue_); }));
  }
  // The entry MarkNext hands out stays queued, so it makes no room. A marked entry is still one
  // that Pop takes, so a sleeping Pop is woken.
  Result MarkNextUntil(const Deadline& deadline) {
    Result result = Await(unmarked_, deadline, [&] { return detail::MarkNext(queue_); });
    if (result) Wake(entry_);
    return result;
  }
  Result PopNextUnmarkedUntil(const Deadline& deadline) {
    return Removed(Await(unmarked_, deadline, [&] { return detail::PopNextUnmarked(queue_); }));
  }

  Result Removed(Result result) {
    if (result) Wake(room_);
    return result;
  }

  CQueue& queue_;
  std::mutex mutex_;
  Sleepers entry_;     // Pop: any entry will do
  Sleepers unmarked_;  // MarkNext, PopNextUnmarked: an unmarked entry
  Sleepers room_;      // Push
  std::atomic<bool> closed_{false};
};

}  // namespace prioq

#undef PRIOQ_HPP_EXCEPTIONS

#endif  // PRIOQ_INTERFACE_PRIOQ_HPP_
