// The typed results of prioq_result.hpp: Status's comparisons, name and
// error_code; a Result takes the value only on S_OK; exceptions only when
// asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "prioq_result.hpp"

namespace prioq::testing {
namespace {

TEST(TypedResultTest, StatusGivesTheNameAndErrorCodeOfItsCode) {
  for (const StatusInfo& info : kStatuses) {
    SCOPED_TRACE(info.name);
    EXPECT_EQ(Status(info.code).name(), info.name);
    EXPECT_EQ(Status(info.code).error(), ErrorCode(info.code));
  }
}

TEST(TypedResultTest, StatusComparesWithCodesAndConvertsToBool) {
  EXPECT_TRUE(Status().ok());
  EXPECT_TRUE(static_cast<bool>(Status(S_OK)));
  EXPECT_FALSE(static_cast<bool>(Status(E_QUEUE_FULL)));
  EXPECT_TRUE(Status(E_QUEUE_FULL) == E_QUEUE_FULL);
  EXPECT_TRUE(Status(E_QUEUE_FULL) != E_UNEXPECTED);
  EXPECT_EQ(Status(E_QUEUE_FULL).code(), E_QUEUE_FULL);
}

// StatusName and ErrorCode take a Status as they take its code, and a code
// still picks the code's overload (no ambiguity with the conversion).
TEST(TypedResultTest, StatusNameAndErrorCodeTakeAStatus) {
  for (const StatusInfo& info : kStatuses) {
    const Status status(info.code);
    EXPECT_EQ(StatusName(status), info.name);
    EXPECT_EQ(StatusName(status), status.name());
    EXPECT_EQ(ErrorCode(status), ErrorCode(info.code));
  }
  EXPECT_EQ(StatusName(Status(PRIOQ_HRESULT(0x80041234u))), "0x80041234");
  EXPECT_EQ(StatusName(E_QUEUE_EMPTY), "E_QUEUE_EMPTY");
}

// The library writes nothing through the out-pointer of a failed call: a
// Result takes the value only on S_OK, whatever the pointer holds.
TEST(TypedResultTest, TheValueIsTakenOnlyOnSuccess) {
  struct Case {
    HRESULT code;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {{S_OK, 7u},
                        {E_QUEUE_EMPTY, std::nullopt},
                        {E_QUEUE_NOT_FOUND, std::nullopt},
                        {E_INVALIDARG, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StatusName(c.code));
    const Result result = detail::Take([&](std::uint32_t* out) {
      *out = 7;
      return c.code;
    });
    EXPECT_EQ(result.status, c.code);
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(static_cast<bool>(result), c.code == S_OK);
  }
}

TEST(TypedResultTest, ExceptionsOnlyWhenAskedFor) {
  const Result empty{E_QUEUE_EMPTY, std::nullopt};
  const Result taken{S_OK, 42u};
  EXPECT_FALSE(empty);
  EXPECT_TRUE(taken);
  EXPECT_EQ(taken.ValueOrThrow("Pop"), 42u);
  EXPECT_NO_THROW(Status(S_OK).ThrowIfFailed("Push"));
  try {
    empty.ValueOrThrow("Pop");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), ErrorCode(E_QUEUE_EMPTY));
    EXPECT_NE(std::string(error.what()).find("Pop"), std::string::npos) << error.what();
  }
  EXPECT_THROW(Status(E_UNEXPECTED).ThrowIfFailed("Push"), std::system_error);
}

}  // namespace
}  // namespace prioq::testing
