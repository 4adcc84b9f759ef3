// A browser command with arguments of its own gets the page's address after them.
#include "shell/browser.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kestrune::shell {
namespace {

TEST(OpenInBrowser, TheAddressFollowsTheCommandsOwnArguments) {
  testing::TempDir dir;
  const std::string file = paths::toUtf8(dir.path / "opened");
  // Written by the started shell: $0 is the command's own argument, $1 the address.
  ASSERT_TRUE(openInBrowser("sh -c 'printf \"%s|%s\" \"$0\" \"$1\" > " + file + "' first", "http://127.0.0.1:1/x"));
  for (int i = 0;
       i < 250 && (!std::filesystem::exists(dir.path / "opened") || testing::readBytes(dir.path / "opened").empty());
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testing::readBytes(dir.path / "opened"), "first|http://127.0.0.1:1/x");
}

}  // namespace
}  // namespace kestrune::shell
