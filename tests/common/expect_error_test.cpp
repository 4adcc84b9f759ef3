/*
 * Tests the EXPECT_ERROR and THROWN_ERROR macros themselves, using small functions that each throw
 * one fixed thing or nothing. Passing uses run directly. Failing uses are wrapped in
 * EXPECT_NONFATAL_FAILURE, which intercepts the failure and demands exactly one, containing the
 * given text. The quoted fragments therefore pin the wording of the macros' reports, and changing
 * that wording means changing them here.
 */
#include "support/expect_error.h"

#include <gtest/gtest-spi.h>

#include <stdexcept>

namespace {

using kestrune::Error;
using kestrune::ErrorKind;
using ::testing::HasSubstr;

// A derived error type, as the program has (status errors, encode errors...).
class DetailedError : public Error {
 public:
  DetailedError() : Error(ErrorKind::service, "HTTP Error 404: Not Found") {}
  // Exists on the derived type only, so reading it shows that the caught error was not reduced to
  // its base.
  int detail() const { return 404; }
};

void throwInputError() { throw Error(ErrorKind::input, "不正な値です"); }
// Same text as throwInputError, so only the kind can make a check fail; throwOtherException
// likewise differs only in type.
void throwFileError() { throw Error(ErrorKind::file, "不正な値です"); }
void throwOtherException() { throw std::runtime_error("不正な値です"); }
// Not derived from std::exception, so there is no what() to report.
void throwNumber() { throw 5; }
void throwDetailed() { throw DetailedError(); }
void doNothing() {}

TEST(ExpectError, PassesOnTheKindAndTheExactTextOrAMatcher) {
  EXPECT_ERROR(throwInputError(), ErrorKind::input, "不正な値です");
  EXPECT_ERROR(throwInputError(), ErrorKind::input, std::string("不正な値です"));
  EXPECT_ERROR(throwInputError(), ErrorKind::input, HasSubstr("値"));
  EXPECT_ERROR(throwDetailed(), ErrorKind::service, "HTTP Error 404: Not Found");  // derived types too
}

TEST(ExpectError, FailsWhenTheErrorIsNotTheOneExpected) {
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(doNothing(), ErrorKind::input, "不正な値です"), "it threw nothing");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwOtherException(), ErrorKind::input, "不正な値です"),
                          "not a kestrune::Error: 不正な値です");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwNumber(), ErrorKind::input, "不正な値です"), "not a std::exception");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwFileError(), ErrorKind::input, "不正な値です"), "the kind differs");
  // The expected text is a prefix of the thrown one: a plain string must match the whole message,
  // and a partial match needs a matcher.
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwInputError(), ErrorKind::input, "不正な値"), "the message differs");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwInputError(), ErrorKind::input, HasSubstr("キー")), "the message differs");
  // The report names the statement, what was expected and what came.
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwFileError(), ErrorKind::input, "x"),
                          "throwFileError() throws 入力エラー with a message that is equal to \"x\"\n"
                          "  Actual: ファイルエラー: 不正な値です");
}

TEST(ExpectError, ContextStreamedAfterTheMacroJoinsTheFailure) {
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(doNothing(), ErrorKind::input, "x") << "case 7", "case 7");
}

TEST(ThrownError, GivesTheErrorOfTheTypeAskedFor) {
  const auto e = THROWN_ERROR(DetailedError, throwDetailed());
  // Fatal on purpose: the lines below would dereference an empty optional.
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->detail(), 404);
  EXPECT_EQ(e->kind(), ErrorKind::service);
}

TEST(ThrownError, FailsOnNothingAndOnAnotherType) {
  // The macro must both record its failure and yield an empty result. If it held a value,
  // EXPECT_FALSE would add a second failure and the wrapper, which accepts one, would fail.
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(DetailedError, doNothing()).has_value()), "threw nothing");
  // Here the base type is thrown where the derived one is asked for, so the error does not
  // qualify.
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(DetailedError, throwInputError()).has_value()),
                          "another type: 入力エラー: 不正な値です");
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(Error, throwOtherException()).has_value()),
                          "not a kestrune::Error");
}

}  // namespace
