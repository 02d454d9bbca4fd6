// prioq_result.hpp: typed results for C++17 hosts (part of prioq.hpp).
//
//   Status            the status of an operation that hands nothing back
//   Result            the status and, on S_OK, the value, as
//                     std::optional<std::uint32_t>
//   StatusName, ErrorCode
//                     of a Status, as of its code (prioq_status.hpp)
//
// Nothing here throws unless the host asks for it (Status::ThrowIfFailed,
// Result::ValueOrThrow), and those two exist only when exceptions are on.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_result.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_RESULT_HPP_
#define PRIOQ_INTERFACE_PRIOQ_RESULT_HPP_

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "prioq.h"
#include "prioq_status.hpp"

#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
#define PRIOQ_HPP_EXCEPTIONS 1
#else
#define PRIOQ_HPP_EXCEPTIONS 0
#endif

namespace prioq {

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

// The name and the error_code of a Status, as of its code:
// prioq::StatusName(queue.Push(1, 2, 3)) is "S_OK" or the failure's name.
inline std::string StatusName(Status status) {
  return StatusName(status.code());
}
inline std::error_code ErrorCode(Status status) noexcept {
  return ErrorCode(status.code());
}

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

}  // namespace prioq

#undef PRIOQ_HPP_EXCEPTIONS

#endif  // PRIOQ_INTERFACE_PRIOQ_RESULT_HPP_
