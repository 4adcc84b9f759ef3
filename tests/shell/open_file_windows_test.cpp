#include "shell/open_file.h"

#include "common/error.h"
#include "common/paths.h"
#include "common/process.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

TEST(OpenFile, AFileTheSystemCannotOpenIsAnErrorNamingIt) {
  testing::TempDir dir;
  const std::string missing = paths::toUtf8(dir.path / paths::fromUtf8("ない ファイル.oud"));
  try {
    openFile(missing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::os);
    EXPECT_NE(e.message().find(missing), std::string::npos) << e.message();
  }
}

}  // namespace
}  // namespace kestrune::shell
