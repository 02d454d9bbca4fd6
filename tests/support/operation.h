// One call of the CQueue interface as data, so that the same call can be
// applied to the library and to the model, generated at random, decoded from
// fuzzer input, recorded in a history and printed when a check fails.

#ifndef PRIOQ_TESTS_SUPPORT_OPERATION_H_
#define PRIOQ_TESTS_SUPPORT_OPERATION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "prioq.h"

namespace prioq::testing {

enum class OpKind : std::uint8_t {
  kPush,
  kPop,
  kPopByKey,
  kSetMaxSize,
  kGetMaxSize,
  kIsEmpty,
  kRemoveByValue,
  kMarkNext,
  kPopNextUnmarked,
  kPopByKeyIfUnmarked,
  kClose,
  kLast = kClose,  // keep it naming the last kind: the count follows from it
};
constexpr int kOpKindCount = static_cast<int>(OpKind::kLast) + 1;

struct Operation {
  OpKind kind = OpKind::kPop;
  std::uint32_t key = 0;
  std::uint32_t value = 0;  // also the limit of SetMaxSize
  std::int32_t priority = 0;
  bool nullOut = false;  // pass a null out-pointer
};

// What a call returned and what it left in its out-value. The out-value
// starts as kUntouched, so a call that must not write it is caught if it
// does. GetMaxSize and IsEmpty report their answer in `out`.
struct Outcome {
  static constexpr std::uint32_t kUntouched = 0xA5A5A5A5u;
  HRESULT status = S_OK;
  std::uint32_t out = kUntouched;

  bool operator==(const Outcome& other) const { return status == other.status && out == other.out; }
  bool operator!=(const Outcome& other) const { return !(*this == other); }
};

template <typename Queue>
Outcome Apply(Queue& queue, const Operation& op) {
  Outcome outcome;
  std::uint32_t* out = op.nullOut ? nullptr : &outcome.out;
  switch (op.kind) {
    case OpKind::kPush:
      outcome.status = queue.Push(op.key, op.value, op.priority);
      break;
    case OpKind::kPop:
      outcome.status = queue.Pop(out);
      break;
    case OpKind::kPopByKey:
      outcome.status = queue.PopByKey(op.key, out);
      break;
    case OpKind::kSetMaxSize:
      queue.SetMaxSize(op.value);
      break;
    case OpKind::kGetMaxSize:
      outcome.out = queue.GetMaxSize();
      break;
    case OpKind::kIsEmpty:
      outcome.out = queue.IsEmpty() ? 1u : 0u;
      break;
    case OpKind::kRemoveByValue:
      outcome.status = queue.RemoveByValue(op.value);
      break;
    case OpKind::kMarkNext:
      outcome.status = queue.MarkNext(out);
      break;
    case OpKind::kPopNextUnmarked:
      outcome.status = queue.PopNextUnmarked(out);
      break;
    case OpKind::kPopByKeyIfUnmarked:
      outcome.status = queue.PopByKeyIfUnmarked(op.key, out);
      break;
    case OpKind::kClose:
      queue.Close();
      break;
  }
  return outcome;
}

// In the order of OpKind.
inline constexpr const char* kOpNames[] = {
    "Push",          "Pop",      "PopByKey",        "SetMaxSize",         "GetMaxSize", "IsEmpty",
    "RemoveByValue", "MarkNext", "PopNextUnmarked", "PopByKeyIfUnmarked", "Close"};
static_assert(static_cast<int>(std::size(kOpNames)) == kOpKindCount, "one name for each OpKind");

inline const char* OpName(OpKind kind) {
  return kOpNames[static_cast<int>(kind)];
}

inline std::string Describe(const Operation& op) {
  char text[96];
  std::snprintf(text, sizeof text, "%s(key=%u value=%u priority=%d%s)", OpName(op.kind), op.key,
                op.value, op.priority, op.nullOut ? " out=null" : "");
  return text;
}

inline std::string Describe(const Outcome& outcome) {
  char text[48];
  std::snprintf(text, sizeof text, "status=0x%08X out=0x%08X",
                static_cast<unsigned>(outcome.status), outcome.out);
  return text;
}

// The range random and fuzzed operations draw from. Small key and value
// domains make shared keys and values, and so first-match cases, common.
struct OperationDomain {
  std::uint32_t keys = 6;
  std::uint32_t values = 10;
  std::int32_t priorities = 4;  // priorities in [-priorities, priorities]
  std::uint32_t limits = 12;    // SetMaxSize in [0, limits]
  // Weights of Push and Close among the operations: a high push weight
  // fills a queue, a low one drains it; no Close keeps it open.
  int pushWeight = 300;
  int closeWeight = 1;
};

// Draws an operation; the weights favour Push so that queues grow, and keep
// Close rare so that most of a run sees an open queue.
inline Operation RandomOperation(std::mt19937& rng, const OperationDomain& domain) {
  struct Weight {
    OpKind kind;
    int weight;
  };
  const Weight kMix[] = {
      {OpKind::kPush, domain.pushWeight},
      {OpKind::kPop, 70},
      {OpKind::kPopByKey, 60},
      {OpKind::kSetMaxSize, 8},
      {OpKind::kGetMaxSize, 10},
      {OpKind::kIsEmpty, 20},
      {OpKind::kRemoveByValue, 60},
      {OpKind::kMarkNext, 80},
      {OpKind::kPopNextUnmarked, 50},
      {OpKind::kPopByKeyIfUnmarked, 60},
      {OpKind::kClose, domain.closeWeight},
  };
  static_assert(static_cast<int>(std::size(kMix)) == kOpKindCount, "a weight for each OpKind");
  int total = 0;
  for (const Weight& w : kMix) total += w.weight;
  int pick = std::uniform_int_distribution<int>(0, total - 1)(rng);
  Operation op;
  for (const Weight& w : kMix) {
    if (pick < w.weight) {
      op.kind = w.kind;
      break;
    }
    pick -= w.weight;
  }
  auto below = [&rng](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
  };
  op.key = below(domain.keys);
  op.value = op.kind == OpKind::kSetMaxSize ? below(domain.limits + 1) : below(domain.values);
  const std::uint32_t extremes = below(64);
  if (extremes == 0) {
    op.priority = std::numeric_limits<std::int32_t>::min();
  } else if (extremes == 1) {
    op.priority = std::numeric_limits<std::int32_t>::max();
  } else {
    op.priority =
        std::uniform_int_distribution<std::int32_t>(-domain.priorities, domain.priorities)(rng);
  }
  op.nullOut = below(40) == 0;
  return op;
}

// Decodes fuzzer bytes into operations, three bytes each: the kind and a
// null-pointer bit, a key/value byte and a priority/limit byte.
class OperationDecoder {
 public:
  OperationDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Next(Operation& op) {
    if (size_ - at_ < 3) return false;
    const std::uint8_t head = data_[at_];
    const std::uint8_t words = data_[at_ + 1];
    const std::uint8_t extra = data_[at_ + 2];
    at_ += 3;
    op.kind = static_cast<OpKind>((head & 0x7Fu) % kOpKindCount);
    op.nullOut = (head & 0x80u) != 0;
    op.key = words & 0x0Fu;
    op.value = static_cast<std::uint32_t>(words >> 4);
    if (op.kind == OpKind::kSetMaxSize) op.value = extra & 0x0Fu;
    switch (extra) {
      case 0x80:
        op.priority = std::numeric_limits<std::int32_t>::min();
        break;
      case 0x7F:
        op.priority = std::numeric_limits<std::int32_t>::max();
        break;
      default:
        op.priority = static_cast<std::int8_t>(extra) / 16;
        break;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The fuzzer's second reading of the same input, which reaches queues of
// thousands of entries over hundreds or thousands of priorities: each
// decoded operation becomes a burst of 1 + 2 * key calls, the n-th with its
// own key, value and priority, and limits scaled to match.
constexpr std::uint32_t BurstLength(const Operation& op) {
  return 1 + 2 * op.key;
}

// Keys and values come from small ranges (many entries share one), wider
// ones, or, for keys, a range so wide that they are all but distinct, as
// the operation's own key and value choose.
inline Operation Widened(const Operation& op, std::uint32_t n) {
  Operation wide = op;
  switch (op.key % 3) {
    case 0:
      break;
    case 1:
      wide.key = op.key + 16 * (n % 32);
      break;
    default:
      wide.key = op.key * 0x10001u + n * 0x9E3779B1u;
      break;
  }
  if (op.kind == OpKind::kSetMaxSize) {
    wide.value = op.value * 512;
  } else if (op.value % 2 == 0) {
    wide.value = op.value + 16 * n;
  }
  if (op.priority != std::numeric_limits<std::int32_t>::min() &&
      op.priority != std::numeric_limits<std::int32_t>::max()) {
    // [-8, 7] spread to bands of 64 priorities ([-512, 511]), where bursts
    // meet in runs of equal priority, or, for the upper half of values, of
    // 256 ([-2048, 2047]), where two thousand entries are over a thousand
    // runs and the run index grows three levels deep. A burst is scattered
    // over its band from a start its value chooses.
    const std::uint32_t band = op.value >= 8 ? 256 : 64;
    const std::uint32_t start = (op.value % 8) * 29;
    wide.priority = op.priority * static_cast<std::int32_t>(band) +
                    static_cast<std::int32_t>((n * 37 + start) % band);
  }
  return wide;
}

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_OPERATION_H_
