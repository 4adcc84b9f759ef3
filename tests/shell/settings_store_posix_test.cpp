// POSIX: a settings file that the page saves is readable by its owner only, also when it was
// readable by others before.
#include "app/settings_store.h"

#include "shell_test_support.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrune::shell {
namespace {

TEST(SettingsFilePosix, ASavedFileIsReadableByItsOwnerOnly) {
  testing::TempDir dir;
  const auto file = dir.path / "settings.json";
  testing::writeBytes(file, "{}");
  ::chmod(file.c_str(), 0644);
  saveSettings(
      file.string(),
      json::parse(R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + std::string(64, 'c') + R"("}}})").as_object());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(testing::readBytes(file).find(std::string(64, 'c')), std::string::npos);
}

}  // namespace
}  // namespace kestrune::shell
