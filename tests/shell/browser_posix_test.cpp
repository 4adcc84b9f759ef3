// The page's window on Linux: a browser with an app mode found on PATH gets --app=ADDRESS; without
// one, or when the setting asks for the default browser, xdg-open gets the address. A browser
// command with arguments of its own gets the page's address after them.
#include "platform/browser.h"

#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace kestrune::shell {
namespace {

// A program of that name in `folder` that writes its arguments into "<name>.args".
void fakeProgram(const std::filesystem::path& folder, const std::string& name) {
  const auto file = folder / name;
  testing::writeBytes(file, "#!/bin/sh\necho \"$@\" > \"" + (folder / (name + ".args")).string() + "\"\n");
  ::chmod(file.c_str(), 0755);
}

std::string argumentsOf(const std::filesystem::path& folder, const std::string& name) {
  const auto file = folder / (name + ".args");
  for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the line is written whole
  return testing::readBytes(file);
}

TEST(BrowserPosix, AppWindowWhereABrowserHasOneElseTheDefaultBrowser) {
  const auto saved = paths::environment("PATH");
  testing::TempDir dir;
  std::filesystem::create_directories(dir.at("with"));
  std::filesystem::create_directories(dir.at("without"));
  for (const char* folder : {"with", "without"}) fakeProgram(dir.at(folder), "xdg-open");
  fakeProgram(dir.at("with"), "chromium");
  const std::string address = "http://127.0.0.1:31518/main.html";

  // Only the test's own programs: a browser installed here is never started.
  testing::setEnvironment("PATH", dir.at("with").string());
  ASSERT_TRUE(openInBrowser("", address, true));
  EXPECT_EQ(argumentsOf(dir.at("with"), "chromium"), "--app=" + address + "\n");
  ASSERT_TRUE(openInBrowser("", address, false));
  EXPECT_EQ(argumentsOf(dir.at("with"), "xdg-open"), address + "\n");

  testing::setEnvironment("PATH", dir.at("without").string() + ":/nonexistent");
  ASSERT_TRUE(openInBrowser("", address, true));
  EXPECT_EQ(argumentsOf(dir.at("without"), "xdg-open"), address + "\n");
  testing::setEnvironment("PATH", saved);
}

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
