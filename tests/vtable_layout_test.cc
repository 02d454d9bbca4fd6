// Hosts reach each operation by its slot in the virtual table, not by name.
// This test calls every operation the way such a host does, through a raw
// slot index and the platform's member-function convention, and checks that
// each slot holds the operation the interface promises.

#include <gtest/gtest.h>

#include "prioq.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#define PRIOQ_MEMBER_CALL __attribute__((thiscall))
#else
#define PRIOQ_MEMBER_CALL
#endif

// The GNU C++ ABI gives the virtual destructor two slots (complete and
// deleting); the MSVC ABI gives it one.
#if defined(_MSC_VER)
constexpr int kFirstOperation = 1;
#else
constexpr int kFirstOperation = 2;
#endif

enum Slot {
  kPush = kFirstOperation,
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
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
// GCC applies thiscall to a plain function type as asked, but warns.
#pragma GCC diagnostic ignored "-Wattributes"
#endif
template <typename Result, typename... Args>
Result CallSlot(CQueue* queue, int slot, Args... args) {
  using Function = Result(PRIOQ_MEMBER_CALL*)(CQueue*, Args...);
  void* const* table = *reinterpret_cast<void* const* const*>(queue);
  return reinterpret_cast<Function>(table[slot])(queue, args...);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

TEST(VtableLayoutTest, EverySlotHoldsItsOperation) {
  QueueHandle handle = MakeQueue();
  CQueue* q = handle.get();
  using U = std::uint32_t;
  std::uint32_t value = 0;

  EXPECT_TRUE((CallSlot<bool>(q, kIsEmpty)));
  EXPECT_EQ((CallSlot<HRESULT, U, U, std::int32_t>(q, kPush, 1u, 10u, 1)), S_OK);
  EXPECT_EQ((CallSlot<HRESULT, U, U, std::int32_t>(q, kPush, 2u, 20u, 2)), S_OK);
  EXPECT_EQ((CallSlot<HRESULT, U, U, std::int32_t>(q, kPush, 3u, 30u, 3)), S_OK);
  EXPECT_EQ((CallSlot<HRESULT, U, U, std::int32_t>(q, kPush, 4u, 40u, 4)), S_OK);
  EXPECT_FALSE((CallSlot<bool>(q, kIsEmpty)));

  CallSlot<void, U>(q, kSetMaxSize, 77u);
  EXPECT_EQ((CallSlot<U>(q, kGetMaxSize)), 77u);

  EXPECT_EQ((CallSlot<HRESULT, U*>(q, kMarkNext, &value)), S_OK);
  EXPECT_EQ(value, 40u);
  EXPECT_EQ((CallSlot<HRESULT, U, U*>(q, kPopByKeyIfUnmarked, 4u, &value)), E_QUEUE_ITEM_MARKED);
  EXPECT_EQ((CallSlot<HRESULT, U, U*>(q, kPopByKeyIfUnmarked, 3u, &value)), S_OK);
  EXPECT_EQ(value, 30u);
  EXPECT_EQ((CallSlot<HRESULT, U*>(q, kPopNextUnmarked, &value)), S_OK);
  EXPECT_EQ(value, 20u);
  EXPECT_EQ((CallSlot<HRESULT, U>(q, kRemoveByValue, 10u)), S_OK);
  EXPECT_EQ((CallSlot<HRESULT, U, U*>(q, kPopByKey, 4u, &value)), S_OK);
  EXPECT_EQ(value, 40u);

  CallSlot<void>(q, kClose);
  EXPECT_EQ((CallSlot<HRESULT, U, U, std::int32_t>(q, kPush, 5u, 50u, 5)), E_UNEXPECTED);
  EXPECT_EQ((CallSlot<HRESULT, U*>(q, kPop, &value)), E_QUEUE_EMPTY);
}

}  // namespace
}  // namespace prioq::testing
