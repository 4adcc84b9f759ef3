// The settings and written-files operations as the page calls them through the page server.
#include "page_fixture.h"
#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class PageSettings : public testing::PageTest {
 protected:
  void SetUp() override {
    Settings s;
    s.file = paths::toUtf8(dir.at("settings.json"));
    app.setSettings(s);
    app.setFileOpener([this](const std::string& path) { opened.push_back(path); });
    startServer();
  }

  std::vector<std::string> opened;
};

// A save replaces the settings the next run uses and moves the output folder; the answer never
// holds the key.
TEST_F(PageSettings, ASaveIsUsedAtOnceAndItsAnswerHoldsNoKey) {
  const std::string key(64, 'b');
  const std::string out = paths::toUtf8(dir.at("out"));
  const auto saved =
      call("saveSettings",
           "[" +
               boost::json::serialize(boost::json::object{
                   {"outputFolder", out},
                   {"endpoints", {{"ODPTcenter", {{"baseUrl", "https://d.example/api/v4/"}, {"consumerKey", key}}}}}}) +
               "]");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_THAT(saved.body, Not(HasSubstr(key)));
  EXPECT_THAT(saved.body, HasSubstr(R"("keySet":true)"));
  EXPECT_EQ(app.settings()->requireConsumerKey("ODPTcenter"), key);
  EXPECT_EQ(app.outputDir(), out);
  EXPECT_NO_THROW(app.endpoint("ODPTcenter"));

  // --dir keeps its folder whatever the setting says.
  app.setOutputDirFixed(true);
  app.setOutputDir(paths::toUtf8(dir.path));
  ASSERT_EQ(call("saveSettings", R"([{"outputFolder": ""}])").status, 200);
  EXPECT_EQ(app.outputDir(), paths::toUtf8(dir.path));
  const auto view = json::parse(call("getSettings", "[]").body).as_object();
  EXPECT_EQ(view.at("outputFolderFixed"), true);
  EXPECT_EQ(view.at("outputFolder"), nullptr);
}

// The page names a written file by its number: the file or its folder is opened, nothing else.
TEST_F(PageSettings, WrittenFilesAreOpenedByTheirNumberOnly) {
  const std::string first = paths::toUtf8(dir.at("a.oud2")), second = paths::toUtf8(dir.path / "sub" / "b.oud");
  session->files.add(first);
  session->files.add(second);
  const auto list = json::parse(call("getWrittenFiles", "[]").body);
  ASSERT_EQ(list.as_array().size(), 2u);
  EXPECT_EQ(list.as_array()[0].at("id"), 2);  // the latest first
  EXPECT_EQ(list.as_array()[0].at("name"), "b.oud");
  EXPECT_EQ(call("openWrittenFile", "[1]").status, 200);
  EXPECT_EQ(call("openWrittenFolder", "[2]").status, 200);
  for (const char* wrong : {"[0]", "[3]", R"(["/etc/passwd"])", "[]", "[1.5]"}) {
    const auto r = call("openWrittenFile", wrong);
    EXPECT_NE(r.status, 200) << wrong;
  }
  EXPECT_THAT(opened, ElementsAre(first, paths::toUtf8(dir.path / "sub")));
}

}  // namespace
}  // namespace kestrune::shell
