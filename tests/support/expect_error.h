#pragma once
// Assertions on the program's errors.
//
//   EXPECT_ERROR(statement, ErrorKind::input, "exact message");
//   EXPECT_ERROR(statement, ErrorKind::input, HasSubstr("part")) << "context";
//
// fail when the statement throws nothing, throws something that is not a kestrune::Error, or
// throws one of another kind or with another message. The message is given as a text (equal) or
// a matcher of std::string.
//
//   const auto e = THROWN_ERROR(http::StatusError, statement);
//   if (e) EXPECT_EQ(e->status(), 404);
//
// gives the error when the statement throws exactly that type (or one derived from it), and
// records a failure otherwise, for checks of what a particular error type carries.
//
//   EXPECT_ERROR(statement, ErrorKind::input, containsAll({"列車「5M」", "駅「B」"}));
//
// checks that the message holds each of the parts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"

namespace kestrune::testing {

namespace detail {

// Runs `run` and gives the E it throws, or a description of what happened instead.
template <class E, class F>
std::variant<E, std::string> runForError(F&& run) {
  try {
    try {
      std::forward<F>(run)();
    } catch (const E& e) {
      return e;
    }
  } catch (const Error& e) {
    return "threw a kestrune::Error of another type: " + e.report();
  } catch (const std::exception& e) {
    return std::string("threw an exception that is not a kestrune::Error: ") + e.what();
  } catch (...) {
    return std::string("threw something that is not a std::exception");
  }
  return std::string("threw nothing");
}

template <class F>
::testing::AssertionResult errorCheck(F&& run, const char* statement, ErrorKind kind,
                                      const ::testing::Matcher<const std::string&>& text) {
  auto outcome = runForError<Error>(std::forward<F>(run));
  std::ostringstream expected;
  expected << "Expected: " << statement << " throws " << errorKindName(kind) << " with a message that ";
  text.DescribeTo(&expected);
  if (const auto* fault = std::get_if<std::string>(&outcome)) {
    return ::testing::AssertionFailure() << expected.str() << "\n  Actual: it " << *fault;
  }
  const Error& error = std::get<Error>(outcome);
  const std::string message = error.message();
  ::testing::StringMatchResultListener explanation;
  const bool kindMatches = error.kind() == kind;
  const bool textMatches = text.MatchAndExplain(message, &explanation);
  if (kindMatches && textMatches) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << expected.str() << "\n  Actual: " << error.report();
  if (!kindMatches) failure << "\n  (the kind differs)";
  if (!textMatches) {
    failure << "\n  (the message differs";
    if (!explanation.str().empty()) failure << ": " << explanation.str();
    failure << ")";
  }
  return failure;
}

template <class E, class F>
std::optional<E> thrownError(F&& run, const char* type, const char* statement, const char* file, int line) {
  auto outcome = runForError<E>(std::forward<F>(run));
  if (auto* error = std::get_if<E>(&outcome)) return std::move(*error);
  ADD_FAILURE_AT(file, line) << "Expected: " << statement << " throws " << type << "\n  Actual: it "
                             << std::get<std::string>(outcome);
  return std::nullopt;
}

}  // namespace detail

// A matcher of a text that holds every one of `parts`.
inline ::testing::Matcher<const std::string&> containsAll(const std::vector<std::string>& parts) {
  std::vector<::testing::Matcher<const std::string&>> each;
  for (const std::string& part : parts) each.push_back(::testing::HasSubstr(part));
  return ::testing::AllOfArray(each);
}

}  // namespace kestrune::testing

// The switch keeps a following `else` from binding to the macro's own `if`, and lets the caller
// stream more context after the macro.
#define EXPECT_ERROR(statement, kind, text)                                                          \
  switch (0)                                                                                         \
  case 0:                                                                                            \
  default:                                                                                           \
    if (const ::testing::AssertionResult kestrune_error_check_ =                                     \
            ::kestrune::testing::detail::errorCheck([&] { statement; }, #statement, (kind), (text))) \
      ;                                                                                              \
    else                                                                                             \
      ADD_FAILURE() << kestrune_error_check_.message()

#define THROWN_ERROR(Type, statement) \
  ::kestrune::testing::detail::thrownError<Type>([&] { statement; }, #Type, #statement, __FILE__, __LINE__)
