// A plain sequential model of the whole CQueue interface, written for
// clarity rather than speed: a vector in queue order. Tests run it beside
// the library and compare every result.

#ifndef PRIOQ_TESTS_SUPPORT_QUEUE_MODEL_H_
#define PRIOQ_TESTS_SUPPORT_QUEUE_MODEL_H_

#include <cstdint>
#include <vector>

#include "prioq.h"

namespace prioq::testing {

// Keeps entries by descending priority, oldest first among equals, so index 0 is next out. Push
// alone inserts and so keeps that order; lookups by key, value or mark go through Find, and
// successful pops end in Take. Nothing here locks, so threads sharing a model must serialise their
// calls.
class QueueModel {
 public:
  struct Entry {
    std::uint32_t key;
    std::uint32_t value;
    std::int32_t priority;
    bool marked;
  };

  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    // A limit of 0 means no limit. Fullness is tested before closure, so a queue both full and
    // closed answers E_QUEUE_FULL.
    if (maxSize_ != 0 && entries_.size() >= maxSize_) return E_QUEUE_FULL;
    if (closed_) return E_UNEXPECTED;
    // Stepping past equal priorities keeps them first in, first out: with 5, 3, 3, 1 queued, a new
    // 3 goes in at index 3, before the 1.
    auto place = entries_.begin();
    while (place != entries_.end() && place->priority >= priority) ++place;
    entries_.insert(place, Entry{key, value, priority, false});
    return S_OK;
  }

  HRESULT Pop(std::uint32_t* pValue) {
    // Emptiness is reported before a null pointer here and in PopByKey; the three calls that heed
    // marks test the pointer first.
    if (entries_.empty()) return E_QUEUE_EMPTY;
    if (pValue == nullptr) return E_INVALIDARG;
    return Take(0, pValue);
  }

  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) {
    if (entries_.empty()) return E_QUEUE_EMPTY;
    if (pValue == nullptr) return E_INVALIDARG;
    const std::size_t at = Find([key](const Entry& e) { return e.key == key; });
    if (at == npos) return E_QUEUE_NOT_FOUND;
    return Take(at, pValue);
  }

  // A limit below the current size drops nothing; Push fails until enough entries have left.
  void SetMaxSize(std::uint32_t maxSize) { maxSize_ = maxSize; }
  std::uint32_t GetMaxSize() const { return maxSize_; }
  bool IsEmpty() const { return entries_.empty(); }

  HRESULT RemoveByValue(std::uint32_t value) {
    if (entries_.empty()) return E_QUEUE_EMPTY;
    // Only the first match goes, marked or not; later duplicates stay.
    const std::size_t at = Find([value](const Entry& e) { return e.value == value; });
    if (at == npos) return E_QUEUE_NOT_FOUND;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return S_OK;
  }

  HRESULT MarkNext(std::uint32_t* pValue) {
    if (pValue == nullptr) return E_INVALIDARG;
    if (entries_.empty()) return E_QUEUE_EMPTY;
    const std::size_t at = Find([](const Entry& e) { return !e.marked; });
    if (at == npos) return E_QUEUE_NOT_FOUND;
    entries_[at].marked = true;
    *pValue = entries_[at].value;
    return S_OK;
  }

  HRESULT PopNextUnmarked(std::uint32_t* pValue) {
    if (pValue == nullptr) return E_INVALIDARG;
    if (entries_.empty()) return E_QUEUE_EMPTY;
    const std::size_t at = Find([](const Entry& e) { return !e.marked; });
    if (at == npos) return E_QUEUE_NOT_FOUND;
    return Take(at, pValue);
  }

  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) {
    if (pValue == nullptr) return E_INVALIDARG;
    if (entries_.empty()) return E_QUEUE_EMPTY;
    const std::size_t at = Find([key](const Entry& e) { return e.key == key; });
    if (at == npos) return E_QUEUE_NOT_FOUND;
    // Only the first entry with the key counts: if it is marked, a later unmarked one with the
    // same key is not tried.
    if (entries_[at].marked) return E_QUEUE_ITEM_MARKED;
    return Take(at, pValue);
  }

  void Close() { closed_ = true; }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  template <typename Predicate>
  std::size_t Find(Predicate matches) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (matches(entries_[i])) return i;
    }
    return npos;
  }

  // Callers must already have ruled out a null pValue and an out-of-range index.
  HRESULT Take(std::size_t at, std::uint32_t* pValue) {
    *pValue = entries_[at].value;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return S_OK;
  }

  std::vector<Entry> entries_;
  std::uint32_t maxSize_ = 0;
  bool closed_ = false;
};

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_QUEUE_MODEL_H_
