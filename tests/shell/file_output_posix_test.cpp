// File output failures that only Linux can bring about from a test: a file-size limit, a process
// killed mid-write, a full disk.
#include "app/file_output.h"

#include "common/error.h"
#include "shell_test_support.h"
#include "support/expect_error.h"
#include "text/json_text.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include "sources/site/page_cache.h"
#include "support/recorders.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::shell {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::TempDir;

boost::json::object header(std::string_view text) { return json::parse(text).as_object(); }

// Runs in a child process: a file-size limit makes the write fail after the first bytes have
// reached the file. Exit code 0: the error came and no file is left.
[[noreturn]] void writeOverSizeLimit(const TempDir& dir) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 10;
  setrlimit(RLIMIT_FSIZE, &limit);
  try {
    writeNewFile(dir.path.string(), "json", header(R"({"name":"A"})"), "json", std::string(100, 'x'));
  } catch (const Error& e) {
    std::exit(dir.names().empty() && e.kind() == ErrorKind::file ? 0 : 2);
  }
  std::exit(1);
}

TEST(FileOutput, FileThatFailsWhileBeingWrittenIsRemoved) {
  TempDir dir;
  EXPECT_EXIT(writeOverSizeLimit(dir), ::testing::ExitedWithCode(0), "");
}

// A child process killed (SIGKILL) after the bytes were written and before the move leaves no
// file under the final name: only the whole temporary file, which the next run does not take.
TEST(FileOutput, AProcessKilledDuringTheWriteLeavesNoFileUnderTheName) {
  TempDir dir;
  const std::string bytes(3'000'000, 'x');
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    writeNewFile(dir.path.string(), "json", header(R"({"name":"A"})"), "json", bytes, [&] {
      const char byte = 1;
      (void)::write(ready[1], &byte, 1);
      for (;;) ::pause();  // killed here
    });
    ::_exit(3);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(dir.names(), std::vector<std::string>{"jsonA.json.part"});
  EXPECT_EQ(testing::readBytes(dir.at("jsonA.json.part")).size(), bytes.size());
  EXPECT_EQ(writeNewFile(dir.path.string(), "json", header(R"({"name":"A"})"), "json", "y"),
            paths::toUtf8(dir.at("jsonA.json")));
}

// Runs `body` in a child process that sees a small empty disk (a tmpfs of 64 KiB, in mount and
// user namespaces of its own) at `folder`. The child's exit code: 0 when the checks held, 77
// when the system allows no such namespace.
int onASmallDisk(const std::filesystem::path& folder, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
    auto put = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
    put("/proc/self/setgroups", "deny");
    put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    // Nothing mounted here reaches the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("kestrune-test", folder.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(77);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A full disk is named as such, with the file, for the output and for the page cache.
TEST(FileOutput, AFullDiskSaysSoAndNamesTheFile) {
  TempDir dir;
  const int outcome = onASmallDisk(dir.path, [&] {
    bool held = true;
    try {
      writeNewFile(dir.path.string(), "json", header(R"({"name":"A"})"), "json", std::string(1'000'000, 'x'));
      held = false;
    } catch (const Error& e) {
      std::cerr << e.message() << std::endl;
      held = ::testing::Value(e.message(), ::testing::AllOf(::testing::HasSubstr("ディスクがいっぱいです"),
                                                            ::testing::HasSubstr("jsonA.json")));
    }
    held = held && dir.names().empty();
    kestrune::testing::SinkRecorder sink;
    sitescrape::PageCache cache(dir.path, {}, sink);
    cache.store("http://h/1", {"text/html", std::string(1'000'000, 'x')});
    const auto messages = sink.messages();
    for (const auto& m : messages) std::cerr << m << std::endl;
    return held && messages.size() == 1 && messages[0].find("ディスクがいっぱいです") != std::string::npos &&
           messages[0].find(sitescrape::PageCache::fileName("http://h/1")) != std::string::npos;
  });
  if (outcome == 77) GTEST_SKIP() << "no user and mount namespaces here";
  EXPECT_EQ(outcome, 0);
}

// A folder that takes no file: the error says so and where the user sets another one. (A folder
// without write permission, or one of the system's that even root cannot write into.)
TEST(FileOutput, AFolderThatCannotBeWrittenIsNamedWithWhereToChooseAnother) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "locked");
  ::chmod((dir.path / "locked").c_str(), 0555);
  std::string folder;
  for (const std::string& candidate : {(dir.path / "locked").string(), std::string("/sys")}) {
    const std::string probe = candidate + "/kestrune-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      continue;
    }
    folder = candidate;
    break;
  }
  if (folder.empty()) GTEST_SKIP() << "no folder here refuses a new file";
  EXPECT_ERROR(
      writeNewFile(folder, "json", header(R"({"name":"A"})"), "json", "x"), ErrorKind::file,
      AllOf(HasSubstr("ファイルを作成できません"), HasSubstr("出力先フォルダー " + folder + " には書き込めません"),
            HasSubstr("「設定」の「出力先フォルダー」")));
  ::chmod((dir.path / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace kestrune::shell
