/*
 * Tests the test macros themselves: EXPECT_ERROR, which checks the kind and message of what a
 * statement throws, and THROWN_ERROR, which hands back the caught error as the type asked for. The
 * small functions below throw one sort of thing or nothing, and EXPECT_NONFATAL_FAILURE catches
 * the failure a macro should raise and looks for a piece of its text.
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
  DetailedError() : Error(ErrorKind::httpStatus, "HTTP Error 404: Not Found") {}
  int detail() const { return 404; }
};

// The value and key errors carry the same message, so a check that tells them apart can do so by
// kind alone.
void throwValueError() { throw Error(ErrorKind::value, "不正な値です"); }
void throwKeyError() { throw Error(ErrorKind::key, "不正な値です"); }
void throwOtherException() { throw std::runtime_error("不正な値です"); }
void throwNumber() { throw 5; }
void throwDetailed() { throw DetailedError(); }
void doNothing() {}

TEST(ExpectError, PassesOnTheKindAndTheExactTextOrAMatcher) {
  EXPECT_ERROR(throwValueError(), ErrorKind::value, "不正な値です");
  EXPECT_ERROR(throwValueError(), ErrorKind::value, std::string("不正な値です"));
  EXPECT_ERROR(throwValueError(), ErrorKind::value, HasSubstr("値"));
  EXPECT_ERROR(throwDetailed(), ErrorKind::httpStatus, "HTTP Error 404: Not Found");  // derived types too
}

TEST(ExpectError, FailsWhenTheErrorIsNotTheOneExpected) {
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(doNothing(), ErrorKind::value, "不正な値です"), "it threw nothing");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwOtherException(), ErrorKind::value, "不正な値です"),
                          "not a kestrune::Error: 不正な値です");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwNumber(), ErrorKind::value, "不正な値です"), "not a std::exception");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwKeyError(), ErrorKind::value, "不正な値です"), "the kind differs");
  // Plain text has to match whole: the text given here lacks the final です of the real message and
  // so differs. A part of a message needs HasSubstr.
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwValueError(), ErrorKind::value, "不正な値"), "the message differs");
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwValueError(), ErrorKind::value, HasSubstr("キー")), "the message differs");
  // The report names the statement, what was expected and what came.
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(throwKeyError(), ErrorKind::value, "x"),
                          "throwKeyError() throws ValueError with a message that is equal to \"x\"\n"
                          "  Actual: KeyError: 不正な値です");
}

TEST(ExpectError, ContextStreamedAfterTheMacroJoinsTheFailure) {
  EXPECT_NONFATAL_FAILURE(EXPECT_ERROR(doNothing(), ErrorKind::value, "x") << "case 7", "case 7");
}

TEST(ThrownError, GivesTheErrorOfTheTypeAskedFor) {
  const auto e = THROWN_ERROR(DetailedError, throwDetailed());
  ASSERT_TRUE(e.has_value());
  // Calling detail() works because the error comes back as a DetailedError, not cut down to its
  // base.
  EXPECT_EQ(e->detail(), 404);
  EXPECT_EQ(e->kind(), ErrorKind::httpStatus);
}

TEST(ThrownError, FailsOnNothingAndOnAnotherType) {
  // The macro both records a failure and yields an empty value. The inner EXPECT_FALSE therefore
  // holds, leaving the macro's failure as the single one that EXPECT_NONFATAL_FAILURE accepts.
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(DetailedError, doNothing()).has_value()), "threw nothing");
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(DetailedError, throwValueError()).has_value()),
                          "another type: ValueError: 不正な値です");
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(THROWN_ERROR(Error, throwOtherException()).has_value()),
                          "not a kestrune::Error");
}

}  // namespace
