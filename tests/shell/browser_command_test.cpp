// The browser command as typed on the command line (--browser): a program and its arguments.
#include "platform/browser.h"
#include "shell_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAreArray;

TEST(BrowserCommand, WordsAsTyped) {
  testing::TempDir dir;
  const std::string spaced = paths::toUtf8(dir.path / "my browser");
  testing::writeBytes(dir.path / "my browser", "");
  struct Case {
    std::string command;
    std::vector<std::string> words;
  } cases[] = {
      {"firefox", {"firefox"}},
      {"echo opened", {"echo", "opened"}},
      {"  chromium   --app  ", {"chromium", "--app"}},
      {R"("C:\Program Files\Browser\b.exe" --new-window)", {R"(C:\Program Files\Browser\b.exe)", "--new-window"}},
      {"sh -c 'echo \"$0\" > x'", {"sh", "-c", "echo \"$0\" > x"}},
      {"a '' b", {"a", "", "b"}},
      {spaced, {spaced}},  // an existing program whose path holds a blank, given without quotes
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_THAT(browserCommandWords(c.command), ElementsAreArray(c.words)) << c.command;
}

}  // namespace
}  // namespace kestrune::shell
