// The running program's private files on POSIX: a folder only the user can enter, files only the
// user can read, and a browser that is handed the forwarding page, never the token.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "page_program.h"
#include "page_shell_http.h"
#include "platform/page_private.h"
#include "platform/process.h"
#include "shell_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::string textOf(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The runtime folder is made private (even one that existed with wider rights) and the files in
// it are the user's alone whatever the umask; a folder that is a link, or the runtime folder's
// absence, falls back or fails rather than writing elsewhere.
TEST(PagePrivateFiles, TheFolderAndItsFilesAreTheUsersAlone) {
  const pagetest::PrivateFolders folders;
  const fs::path runtime = folders.root() / "run" / "kestrune";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::all);
  const mode_t mask = ::umask(0);
  const fs::path folder = kestrune::shell::privateRuntimeFolder();
  kestrune::shell::writePrivateFile(folder / "page-1.address", "first\n");
  kestrune::shell::writePrivateFile(folder / "page-1.address", "second\n");
  ::umask(mask);
  EXPECT_EQ(folder, runtime);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "page-1.address"), 0600u);
  EXPECT_EQ(textOf(folder / "page-1.address"), "second\n");

  // Without a runtime folder: the user's cache folder.
  kestrune::shell::testing::setEnvironment("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(kestrune::shell::privateRuntimeFolder(), folders.root() / "cache" / "kestrune" / "run");
  EXPECT_EQ(modeOf(folders.root() / "cache" / "kestrune" / "run"), 0700u);

  // A link in its place (to a folder others can read) is refused.
  fs::create_directories(folders.root() / "shared");
  fs::remove_all(folders.root() / "cache" / "kestrune" / "run");
  fs::create_directory_symlink(folders.root() / "shared", folders.root() / "cache" / "kestrune" / "run");
  EXPECT_THROW(kestrune::shell::privateRuntimeFolder(), kestrune::Error);
}

// The browser command is handed the forwarding page (mode 0600), which holds the address with
// the token; a second start on the port opens the same page and serves nothing.
TEST(PagePrivateFiles, TheBrowserIsHandedTheForwardingPageNeverTheToken) {
  const pagetest::PrivateFolders folders;
  const fs::path record = folders.root() / "opened.txt";
  const fs::path browser = folders.root() / "browser.sh";
  std::ofstream(browser) << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  const int port = pagetest::freePort();
  auto start = [&] {
    return std::make_unique<kestrune::process::Child>(
        kestrune::shell::testing::programPath(),
        std::vector<std::string>{"--browser", browser.string(), "--port", std::to_string(port)});
  };
  auto first = start();
  ASSERT_TRUE(first->readUntil([&] { return first->out().find("終了します") != std::string::npos; }, 10s));
  const std::string token = pagetest::printedToken(first->out());
  ASSERT_FALSE(token.empty()) << first->out();
  const fs::path forward = folders.files(port).forwardPage();
  for (int i = 0; i < 100 && textOf(record).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(textOf(record), forward.string() + "\n");
  EXPECT_EQ(modeOf(forward), 0600u);
  EXPECT_NE(textOf(forward).find("url=http://127.0.0.1:" + std::to_string(port) + "/main.html?token=" + token + "\""),
            std::string::npos)
      << textOf(forward);

  auto second = start();
  EXPECT_EQ(second->wait(10s), 0) << second->out() << second->err();
  for (int i = 0; i < 100 && textOf(record).size() < 2 * (forward.string().size() + 1); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(textOf(record), forward.string() + "\n" + forward.string() + "\n");
  EXPECT_EQ(textOf(record).find(token), std::string::npos);
  EXPECT_EQ(first->wait(100ms), std::nullopt) << "the first program ended";
}

}  // namespace
