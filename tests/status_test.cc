// Status names and the error category of prioq_status.hpp: every status's
// value is prioq.h's, its name and its error_code round trip, the table
// holds the nine statuses once each, an unknown code is printed in hex, and
// the two portable meanings compare equal to their std::errc. (That the
// table's meanings are prioq.h's is checked by tests/docs'
// status_meanings_check.cc, which reads the header.)

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <system_error>

#include "prioq_status.hpp"

namespace prioq::testing {
namespace {

struct NamedStatus {
  HRESULT code;
  const char* name;
  std::uint32_t bits;  // the value hosts compare against, fixed for good
};

const NamedStatus kEveryStatus[] = {
    {S_OK, "S_OK", 0x00000000u},
    {E_INVALIDARG, "E_INVALIDARG", 0x80070057u},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", 0x8007000Eu},
    {E_FAIL, "E_FAIL", 0x80004005u},
    {E_UNEXPECTED, "E_UNEXPECTED", 0x8000FFFFu},
    {E_QUEUE_FULL, "E_QUEUE_FULL", 0x800402BCu},
    {E_QUEUE_EMPTY, "E_QUEUE_EMPTY", 0x800402BDu},
    {E_QUEUE_NOT_FOUND, "E_QUEUE_NOT_FOUND", 0x800402BEu},
    {E_QUEUE_ITEM_MARKED, "E_QUEUE_ITEM_MARKED", 0x800402BFu},
};

// prioq.h's values, which hosts built against any earlier version compare
// against, and their sign, which SUCCEEDED and FAILED read.
TEST(StatusCodeTest, ValuesAreTheDocumentedOnes) {
  static_assert(sizeof(HRESULT) == 4 && static_cast<HRESULT>(-1) < 0);
  for (const NamedStatus& status : kEveryStatus) {
    SCOPED_TRACE(status.name);
    EXPECT_EQ(static_cast<std::uint32_t>(status.code), status.bits);
    EXPECT_EQ(FAILED(status.code), status.code != S_OK);
    EXPECT_EQ(SUCCEEDED(status.code), status.code == S_OK);
  }
}

TEST(StatusNamesTest, EveryStatusHasItsNameAndRoundTripsThroughAnErrorCode) {
  for (const NamedStatus& status : kEveryStatus) {
    SCOPED_TRACE(status.name);
    EXPECT_EQ(StatusName(status.code), status.name);
    ASSERT_NE(FindStatus(status.code), nullptr);

    const std::error_code error = ErrorCode(status.code);
    EXPECT_EQ(&error.category(), &StatusCategory());
    EXPECT_EQ(static_cast<HRESULT>(error.value()), status.code);
    EXPECT_EQ(static_cast<bool>(error), status.code != S_OK);  // S_OK is "no error"
    EXPECT_EQ(error.message().rfind(std::string(status.name) + ": ", 0), 0u) << error.message();
  }
  EXPECT_STREQ(StatusCategory().name(), "prioq");
}

TEST(StatusNamesTest, TheTableHoldsTheNineStatusesOnce) {
  std::set<HRESULT> codes;
  std::set<std::string> names;
  for (const StatusInfo& info : kStatuses) {
    codes.insert(info.code);
    names.insert(info.name);
    EXPECT_STRNE(info.meaning, "");
  }
  EXPECT_EQ(codes.size(), 9u);
  EXPECT_EQ(names.size(), 9u);
  for (const NamedStatus& status : kEveryStatus) EXPECT_EQ(codes.count(status.code), 1u);
}

TEST(StatusNamesTest, AnUnknownCodeIsPrintedInHex) {
  const HRESULT unknown = PRIOQ_HRESULT(0x80041234u);
  EXPECT_EQ(FindStatus(unknown), nullptr);
  EXPECT_EQ(StatusName(unknown), "0x80041234");
  EXPECT_EQ(ErrorCode(unknown).message(), "0x80041234: not a prioq status");
  EXPECT_EQ(static_cast<HRESULT>(ErrorCode(unknown).value()), unknown);
}

TEST(StatusNamesTest, PortableMeaningsCompareEqualToTheirErrc) {
  EXPECT_EQ(ErrorCode(E_OUTOFMEMORY), std::errc::not_enough_memory);
  EXPECT_EQ(ErrorCode(E_INVALIDARG), std::errc::invalid_argument);
  EXPECT_NE(ErrorCode(E_QUEUE_EMPTY), std::errc::invalid_argument);
  EXPECT_NE(ErrorCode(E_QUEUE_EMPTY), ErrorCode(E_QUEUE_NOT_FOUND));
}

}  // namespace
}  // namespace prioq::testing
