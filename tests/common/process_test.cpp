/*
 * Compares the single command line built from an argument list with the expected text, starting
 * nothing, and checks that a failed start throws from both run and startDetached.
 */
#include "platform/process.h"

#include "common/error.h"

#include <gtest/gtest.h>

namespace kestrune::process {
namespace {

// An empty argument would vanish without its quotes. In a\"b c the backslash before the quote
// doubles and the quote gains its own: three in all.
TEST(WindowsCommandLine, QuotesOnlyWhatTheRuntimeWouldSplitOrUnescape) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{"kestrune.exe", "convert", "RECORD.json"}, "kestrune.exe convert RECORD.json"},
      {{"a b", "", "tab\there"}, "\"a b\" \"\" \"tab\there\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\dir\\"}, "C:\\dir\\"},              // nothing to quote: backslashes stand
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},  // before the closing quote they double
      {{"a\\\"b c"}, "\"a\\\\\\\"b c\""},        // backslash then quote
      {{"C:\\ユーザー\\デスクトップ", "--dir=出力 先"}, "C:\\ユーザー\\デスクトップ \"--dir=出力 先\""},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsCommandLine(c.arguments), c.line);
}

TEST(Process, AProgramThatCannotBeStartedIsAnError) {
  // Holds only while no program of this name can be found.
  EXPECT_THROW(run("kestrune-no-such-program", {}), Error);
  EXPECT_THROW(startDetached("kestrune-no-such-program", {"x"}), Error);
}

}  // namespace
}  // namespace kestrune::process
