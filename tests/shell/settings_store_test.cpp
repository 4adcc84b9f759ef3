#include "app/settings_store.h"

#include "app/app.h"
#include "app/output_folder.h"
#include "app/settings.h"
#include "common/error.h"
#include "platform/user_folders.h"
#include "shell_test_support.h"
#include "support/expect_error.h"
#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kestrune::shell {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

boost::json::object changes(const std::string& text) { return json::parse(text).as_object(); }
// A text as a JSON string (a Windows path holds backslashes).
std::string quoted(const std::string& text) { return boost::json::serialize(boost::json::value(text)); }

// Restores environment variables after a test that changes them.
struct EnvScope {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  explicit EnvScope(std::initializer_list<const char*> names) {
    for (const char* n : names) saved.emplace_back(n, paths::environment(n));
  }
  ~EnvScope() {
    for (const auto& [n, v] : saved) testing::setEnvironment(n, v);
  }
};

TEST(SettingsFile, PrecedenceEndsInTheUserSettingsFolder) {
  EnvScope env{"KESTRUNE_SETTINGS", "XDG_CONFIG_HOME", "APPDATA"};
  TempDir program, config;
  for (const char* name : {"XDG_CONFIG_HOME", "APPDATA"}) testing::setEnvironment(name, paths::toUtf8(config.path));
  const std::string prog = paths::toUtf8(program.path);
  testing::setEnvironment("KESTRUNE_SETTINGS", "/env/s.json");
  EXPECT_EQ(settingsPath(std::string("/cli/s.json"), prog), "/cli/s.json");
  EXPECT_EQ(settingsPath(std::nullopt, prog), "/env/s.json");
  for (const std::optional<std::string>& unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    testing::setEnvironment("KESTRUNE_SETTINGS", unset);
    // No file beside the program: the user's settings folder, under the temporary folder.
    const auto user = paths::fromUtf8(settingsPath(std::nullopt, prog));
    EXPECT_EQ(user.parent_path().parent_path(), config.path);
    EXPECT_EQ(paths::toUtf8(user.filename()), "settings.json");
    EXPECT_THAT(paths::toUtf8(user.parent_path().filename()), ::testing::AnyOf("kestrune", "Kestrune"));
  }
  testing::writeBytes(program.path / "settings.json", "{}");
  EXPECT_EQ(settingsPath(std::nullopt, prog), paths::toUtf8(program.path / "settings.json"));
}

// The file the tests save into: in a folder that does not exist yet, as on a first start.
struct SaveTest : ::testing::Test {
  TempDir dir;
  std::string file = paths::toUtf8(dir.path / "kestrune" / "settings.json");
};

TEST_F(SaveTest, SavesEveryValueKeepsOtherKeysAndNeverShowsTheKey) {
  std::filesystem::create_directories(dir.path / "kestrune");
  testing::writeBytes(paths::fromUtf8(file), R"({"zNote": "mine", "siteBaseUrl": "https://old.example", "a": [1]})");
  const std::string out = paths::toUtf8(dir.path / "out");
  SavedSettings saved = saveSettings(
      file, changes(R"({"siteBaseUrl": "https://site.example/", "infoPageUrl": "https://info.example/about",
          "outputFolder": )" +
                    quoted(out) + R"(, "pageCacheMegabytes": 20, "uploadMebibytes": 64, "pageWindow": "browser",
          "endpoints": {"ODPTcenter": {"baseUrl": "https://d.example/api/v4/", "consumerKey": ")" +
                    kKey + R"("}}})"));
  const Settings& s = saved.settings;
  EXPECT_EQ(s.requireSiteBaseUrl(), "https://site.example");
  EXPECT_EQ(s.requireInfoPageUrl(), "https://info.example/about");
  EXPECT_EQ(s.requireConsumerKey("ODPTcenter"), kKey);
  EXPECT_EQ(s.outputFolder, out);
  EXPECT_TRUE(std::filesystem::is_directory(paths::fromUtf8(out)));  // made, its parent exists
  EXPECT_EQ(s.pageCacheMegabytes, 20);
  EXPECT_EQ(s.requireUploadLimitBytes(), 64u << 20);
  EXPECT_EQ(s.pageWindow, "browser");
  EXPECT_FALSE(saved.keptBroken);

  // The keys the page does not edit stay, in their places.
  const auto written = json::parse(testing::readBytes(paths::fromUtf8(file))).as_object();
  std::vector<std::string> keys;
  for (const auto& m : written) keys.emplace_back(m.key());
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0], "zNote");
  EXPECT_EQ(keys[1], "siteBaseUrl");
  EXPECT_EQ(keys[2], "a");

  // The page's view says that a key is set, and holds no key.
  const std::string view = boost::json::serialize(settingsView(s));
  EXPECT_THAT(view, Not(HasSubstr(kKey.substr(0, 16))));
  EXPECT_THAT(view, HasSubstr(R"("ODPTcenter":{"baseUrl":"https://d.example/api/v4/","keySet":true)"));
  EXPECT_THAT(view, HasSubstr(R"("ODPTchallenge":{"baseUrl":null,"keySet":false)"));

  // A save that sends no key keeps the one set; an empty text removes a setting.
  saved = saveSettings(file, changes(R"({"siteBaseUrl": "", "endpoints": {"ODPTcenter": {"consumerKey": ""}}})"));
  EXPECT_EQ(saved.settings.requireConsumerKey("ODPTcenter"), kKey);
  EXPECT_FALSE(saved.settings.siteBaseUrl);
  saved = saveSettings(file, changes(R"({"endpoints": {"ODPTcenter": {"removeConsumerKey": true}}})"));
  EXPECT_FALSE(saved.settings.endpoints.at("ODPTcenter").consumerKey);
}

// A value refused on saving gives the message that a run using the setting gives, and the file
// stays as it was.
TEST_F(SaveTest, EachSettingIsCheckedWithTheMessageOfARun) {
  struct Case {
    std::string change;                   // as the page sends it
    std::string file;                     // the same value in a settings file
    std::function<void(const App&)> run;  // what a run asks of the App
  } cases[] = {
      {R"({"siteBaseUrl": "site.example"})", R"({"siteBaseUrl": "site.example"})",
       [](const App& a) { a.settings()->requireSiteBaseUrl(); }},
      {R"({"infoPageUrl": "about"})", R"({"infoPageUrl": "about"})",
       [](const App& a) { a.settings()->requireInfoPageUrl(); }},
      {R"({"endpoints": {"ODPTchallenge": {"consumerKey": "ABC"}}})",
       R"({"endpoints": {"ODPTchallenge": {"consumerKey": "ABC"}}})",
       [](const App& a) { a.settings()->requireConsumerKey("ODPTchallenge"); }},
      {R"({"endpoints": {"ODPTcenter": {"baseUrl": "http://d.example/api/v4/"}}})",
       R"({"endpoints": {"ODPTcenter": {"baseUrl": "http://d.example/api/v4/", "consumerKey": ")" + kKey + R"("}}})",
       [](const App& a) { a.endpoint("ODPTcenter"); }},
      // A site run goes on without its page cache, saying why.
      {R"({"pageCacheMegabytes": -1})", R"({"pageCacheMegabytes": -1})",
       [](const App& a) { throw Error(ErrorKind::usage, a.settings()->problems.at("pageCacheMegabytes")); }},
      // An upload of the page is refused with it.
      {R"({"uploadMebibytes": -1})", R"({"uploadMebibytes": -1})",
       [](const App& a) { a.settings()->requireUploadLimitBytes(); }},
      {R"({"uploadMebibytes": "1024"})", R"({"uploadMebibytes": "1024"})",
       [](const App& a) { a.settings()->requireUploadLimitBytes(); }},
  };
  const auto before = R"({"siteBaseUrl": "https://site.example"})";
  std::filesystem::create_directories(dir.path / "kestrune");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // The message of a run with the value in the file.
    testing::writeBytes(paths::fromUtf8(file), c.file);
    const App app(loadSettingsDeferred(file));
    const auto runError = THROWN_ERROR(Error, c.run(app));
    ASSERT_TRUE(runError);

    testing::writeBytes(paths::fromUtf8(file), before);
    EXPECT_ERROR(saveSettings(file, changes(c.change)), runError->kind(), HasSubstr(runError->message()));
    EXPECT_EQ(testing::readBytes(paths::fromUtf8(file)), before);
  }
  // A key of the wrong form never shows in the message.
  const std::string upper(64, 'A');
  EXPECT_ERROR(saveSettings(file, changes(R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + upper + R"("}}})")),
               ErrorKind::usage, AllOf(HasSubstr("endpoints.ODPTcenter.consumerKey"), Not(HasSubstr(upper))));
  // Changes of the wrong form, and names the program does not know.
  for (const char* wrong : {R"({"unknown": 1})", R"({"siteBaseUrl": 5})", R"({"endpoints": {"ODPTelse": {}}})",
                            R"({"endpoints": {"ODPTcenter": {"key": "x"}}})"})
    EXPECT_ERROR(saveSettings(file, changes(wrong)), ErrorKind::input, HasSubstr("設定の保存")) << wrong;
  // An output folder whose parent does not exist.
  const std::string deep = paths::toUtf8(dir.path / "no" / "such");
  EXPECT_ERROR(saveSettings(file, changes(R"({"outputFolder": )" + quoted(deep) + "}")), ErrorKind::file,
               HasSubstr("親のフォルダー"));
  EXPECT_EQ(testing::readBytes(paths::fromUtf8(file)), before);
}

TEST_F(SaveTest, AnUnreadableFileIsKeptBesideAndNeverOverwritten) {
  std::filesystem::create_directories(dir.path / "kestrune");
  const std::string broken = "{\"siteBaseUrl\": \"https://mine.example\", oops";
  testing::writeBytes(paths::fromUtf8(file), broken);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) testing::writeBytes(paths::fromUtf8(file), broken);  // broken again within the second
    SavedSettings saved = saveSettings(file, changes(R"({"siteBaseUrl": "https://site.example"})"));
    ASSERT_TRUE(saved.keptBroken);
    EXPECT_THAT(*saved.keptBroken, HasSubstr("settings.json.broken-"));
    EXPECT_EQ(testing::readBytes(paths::fromUtf8(*saved.keptBroken)), broken);
    EXPECT_EQ(saved.settings.requireSiteBaseUrl(), "https://site.example");
  }
  // Both broken files are kept, beside the new one; no temporary file is left.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path / "kestrune"))
    names.push_back(paths::toUtf8(e.path().filename()));
  EXPECT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
}

TEST(OutputFolder, TheProgramFolderUnlessItIsABuildTreeOrCannotBeWritten) {
  EnvScope env{"XDG_DOCUMENTS_DIR"};
  TempDir program, documents;
  testing::setEnvironment("XDG_DOCUMENTS_DIR", paths::toUtf8(documents.path));
  const std::string prog = paths::toUtf8(program.path);
  EXPECT_EQ(defaultOutputFolder(prog), prog);
  testing::writeBytes(program.path / "CMakeCache.txt", "");
  // On Windows the documents folder is the system's known folder: only its last part is ours.
  EXPECT_EQ(paths::fromUtf8(defaultOutputFolder(prog)).filename(), "Kestrune");
  EXPECT_NE(defaultOutputFolder(prog), prog);
  EXPECT_NE(defaultOutputFolder(paths::toUtf8(program.path / "gone")), paths::toUtf8(program.path / "gone"));

  // --dir wins over the setting, which wins over the default.
  Settings s;
  s.outputFolder = "/from/settings";
  EXPECT_EQ(chooseOutputFolder(std::string("/from/dir"), s, prog), "/from/dir");
  EXPECT_EQ(chooseOutputFolder(std::nullopt, s, prog), "/from/settings");
}

TEST(OutputFolder, ANamedFolderIsMadeWhenItsParentExists) {
  TempDir dir;
  const std::string made = paths::toUtf8(dir.path / "new");
  prepareOutputFolder(made, "--dir のフォルダー");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "new"));
  prepareOutputFolder(made, "--dir のフォルダー");  // there already
  EXPECT_ERROR(prepareOutputFolder(paths::toUtf8(dir.path / "a" / "b"), "--dir のフォルダー"), ErrorKind::file,
               AllOf(HasSubstr("--dir のフォルダー"), HasSubstr("親のフォルダー")));
  testing::writeBytes(dir.path / "file", "x");
  EXPECT_ERROR(prepareOutputFolder(paths::toUtf8(dir.path / "file"), "--dir のフォルダー"), ErrorKind::file,
               HasSubstr("フォルダーではありません"));
}

}  // namespace
}  // namespace kestrune::shell
