// prioq_status.hpp: the names and meanings of prioq's status codes, and
// their std::error_category, for C++17 hosts (part of prioq.hpp).
//
//   StatusInfo, kStatuses, FindStatus
//                     every status the library returns, its name and meaning
//   StatusName        "E_QUEUE_EMPTY"; any other code in hex
//   StatusCategory, ErrorCode
//                     the statuses as std::error_code
//
// Header-only, on the host's side; it brings in no threads and no loader,
// so a host that only names statuses pays for nothing else. Nothing here
// throws but what std::string may.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_status.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_STATUS_HPP_
#define PRIOQ_INTERFACE_PRIOQ_STATUS_HPP_

#include <cstdio>
#include <string>
#include <system_error>

#include "prioq.h"

namespace prioq {

struct StatusInfo {
  HRESULT code;
  const char* name;     // "E_QUEUE_EMPTY"
  const char* meaning;  // "the queue holds no entry"
};

// Every status the library returns, each meaning in the words of the
// one-line comment above the status in prioq.h, which is the contract.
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

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_STATUS_HPP_
