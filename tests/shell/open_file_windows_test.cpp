/*
 * Opening a path where no file exists must give a file error with that path.
 */
#include "platform/open_file.h"

#include "common/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shell_test_support.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

TEST(OpenFile, AFileTheSystemCannotOpenIsAnErrorNamingIt) {
  testing::TempDir dir;
  // Converting through UTF-8 keeps the Japanese name whole under any Windows code page.
  const std::string missing = paths::toUtf8(dir.path / paths::fromUtf8("ない ファイル.oud"));
  EXPECT_ERROR(openFile(missing), ErrorKind::file, ::testing::HasSubstr(missing));
}

}  // namespace
}  // namespace kestrune::shell
