// Windows: a key saved from the page is kept protected by the user's login (DPAPI), never as
// text, and read back; a plain key beside it still reads.
#include "app/settings_store.h"

#include "shell_test_support.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

TEST(SettingsFileWindows, ASavedKeyIsProtectedAndReadsBack) {
  testing::TempDir dir;
  const auto file = paths::toUtf8(dir.path / "settings.json");
  const std::string key(64, 'd'), plain(64, 'e');
  testing::writeBytes(paths::fromUtf8(file),
                      R"({"endpoints": {"ODPTchallenge": {"consumerKey": ")" + plain + R"("}}})");
  SavedSettings saved = saveSettings(
      file, json::parse(R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + key + R"("}}})").as_object());
  const std::string text = testing::readBytes(paths::fromUtf8(file));
  EXPECT_EQ(text.find(key), std::string::npos) << text;
  EXPECT_NE(text.find("consumerKeyProtected"), std::string::npos) << text;
  EXPECT_EQ(saved.settings.requireConsumerKey("ODPTcenter"), key);
  EXPECT_TRUE(saved.settings.endpoints.at("ODPTcenter").keyProtected);
  EXPECT_EQ(loadSettings(file).requireConsumerKey("ODPTchallenge"), plain);
}

}  // namespace
}  // namespace kestrune::shell
