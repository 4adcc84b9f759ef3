// File output failures that only Linux can bring about from a test: a file-size limit.
#include "shell/file_output.h"

#include "common/error.h"
#include "common/json_text.h"
#include "shell_test_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    std::exit(dir.names().empty() && e.kind() == ErrorKind::os ? 0 : 2);
  }
  std::exit(1);
}

TEST(FileOutput, FileThatFailsWhileBeingWrittenIsRemoved) {
  TempDir dir;
  EXPECT_EXIT(writeOverSizeLimit(dir), ::testing::ExitedWithCode(0), "");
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
      writeNewFile(folder, "json", header(R"({"name":"A"})"), "json", "x"), ErrorKind::os,
      AllOf(HasSubstr("ファイルを作成できません"), HasSubstr("出力先フォルダー " + folder + " には書き込めません"),
            HasSubstr("「設定」の「出力先フォルダー」")));
  ::chmod((dir.path / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace kestrune::shell
