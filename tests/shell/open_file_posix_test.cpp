#include "platform/open_file.h"

#include "common/error.h"
#include "platform/process.h"
#include "shell_test_support.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune::shell {
namespace {

// Replaces PATH for the lifetime of the object.
struct PathScope {
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit PathScope(const std::string& path) { setenv("PATH", path.c_str(), 1); }
  ~PathScope() { setenv("PATH", saved.c_str(), 1); }
};

TEST(OpenFile, StartsXdgOpenWithThePathAsOneArgument) {
  testing::TempDir dir;
  auto log = dir.path / "args.txt";
  auto script = dir.path / "xdg-open";
  auto fds = dir.path / "fds.txt";
  testing::writeBytes(script, "#!/bin/sh\nls /proc/$$/fd > '" + fds.string() + "'\nprintf '%s|' \"$#\" \"$@\" > '" +
                                  log.string() + ".tmp'\nmv '" + log.string() + ".tmp' '" + log.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  PathScope path(dir.path.string() + ":/usr/bin:/bin");

  // A descriptor without close-on-exec (like a server socket) must not reach the application.
  int inherited = ::dup2(::open("/dev/null", O_RDONLY), 100);
  ASSERT_EQ(inherited, 100);
  const std::string file = (dir.path / "a b; $(touch x) 'q'.oud").string();
  openFile(file);
  ::close(inherited);
  // The program does not wait for the application; wait here (briefly) for its trace.
  for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing::readBytes(log), "1|" + file + "|");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
  std::string listed = "\n" + testing::readBytes(fds);
  EXPECT_EQ(listed.find("\n100\n"), std::string::npos) << listed;
}

// An opener that ends with an error (xdg-open: 3 when no application takes the file) is a failure
// the user hears of; one that stays with the application it started is not waited for.
TEST(OpenFile, TheOpenersExitStatusDecides) {
  testing::TempDir dir;
  PathScope path(dir.path.string() + ":/usr/bin:/bin");
  struct Case {
    const char* script;
    bool fails;
  } cases[] = {
      {"exit 3", true},
      {"exit 0", false},
      {"exec sleep 30 </dev/null >/dev/null 2>&1", false},
  };
  for (const auto& c : cases) {
    testing::writeBytes(dir.path / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
    std::filesystem::permissions(dir.path / "xdg-open", std::filesystem::perms::owner_all);
    if (c.fails) {
      EXPECT_ERROR(openFile("/tmp/x.oud"), ErrorKind::file,
                   kestrune::testing::containsAll({"終了コード 3", "見つかりません", "/tmp/x.oud"}))
          << c.script;
    } else {
      EXPECT_NO_THROW(openFile("/tmp/x.oud")) << c.script;
    }
  }
}

TEST(OpenFile, MissingOpenerIsAnError) {
  testing::TempDir dir;
  PathScope path(dir.path.string());
  EXPECT_THROW(openFile("/tmp/x.oud"), Error);
}

// `--open` that fails says so on the command line; the file stays written and the run succeeds.
TEST(OpenFile, TheCommandLineReportsAFailureToOpen) {
  testing::TempDir dir;
  PathScope path(dir.path.string());  // no xdg-open for the program either
  auto r = process::run(testing::programPath(), {"convert", testing::fixture("small_record.json"), "--output", "json",
                                                 "--open", "--dir", dir.path.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("ファイルを開けません"), std::string::npos) << r.err;
  EXPECT_EQ(dir.names().size(), 1u);
}

}  // namespace
}  // namespace kestrune::shell
