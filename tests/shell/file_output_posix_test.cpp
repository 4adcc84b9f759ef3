// File output failures that only Linux can bring about from a test: a file-size limit.
#include "shell/file_output.h"

#include "common/error.h"
#include "common/json_text.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace kestrune::shell {
namespace {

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

}  // namespace
}  // namespace kestrune::shell
