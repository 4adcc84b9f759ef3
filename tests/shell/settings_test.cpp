#include "app/settings.h"

#include "common/error.h"
#include "shell_test_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;

// Both keys are 64 lowercase hex digits, a form that loads. The rejected keys further down differ
// from it in length, in letter case or in one character.
const std::string kKeyA(64, 'a');
const std::string kKeyB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Restores KESTRUNE_SETTINGS after a test that changes it.
struct EnvScope {
  // The value is taken when the object is built, so declare an EnvScope before the first
  // setEnvironment call of a test. A variable that was not set is saved as nullopt, and the
  // destructor then removes it again.
  std::optional<std::string> saved = paths::environment("KESTRUNE_SETTINGS");
  ~EnvScope() { testing::setEnvironment("KESTRUNE_SETTINGS", saved); }
};

// The message of the settings error that `f` throws.
std::string errorOf(const std::function<void()>& f) {
  const auto e = THROWN_ERROR(Error, f());
  if (!e) return {};
  EXPECT_EQ(e->kind(), ErrorKind::usage);
  return e->message();
}

TEST(SettingsFile, ReadsEveryValue) {
  TempDir dir;
  auto file = dir.path / "s.json";
  testing::writeBytes(file, R"({"siteBaseUrl":"https://site.example/","infoPageUrl":"https://info.example/about",)"
                            R"("endpoints":{"ODPTchallenge":{"baseUrl":"https://c.example/api/v4/","consumerKey":")" +
                                kKeyA + R"("},"ODPTcenter":{"baseUrl":"https://d.example/api/v4","consumerKey":")" +
                                kKeyB + R"(","answerLimit":5}},"unknown":1})");
  Settings s = loadSettings(file.string());
  EXPECT_TRUE(s.fileFound);
  EXPECT_EQ(s.requireSiteBaseUrl(), "https://site.example");  // trailing "/" removed
  EXPECT_EQ(s.requireInfoPageUrl(), "https://info.example/about");
  EXPECT_EQ(s.requireEndpointBaseUrl("ODPTchallenge"), "https://c.example/api/v4/");
  EXPECT_EQ(s.requireEndpointBaseUrl("ODPTcenter"), "https://d.example/api/v4/");  // the final "/" added
  EXPECT_EQ(s.endpoints.at("ODPTchallenge").answerLimit, std::nullopt);            // the service's own
  EXPECT_EQ(s.endpoints.at("ODPTcenter").answerLimit, 5u);
  EXPECT_EQ(s.requireConsumerKey("ODPTchallenge"), kKeyA);
  EXPECT_EQ(s.requireConsumerKey("ODPTcenter"), kKeyB);
}

// Editors on Windows save UTF-8 with a byte-order mark; a folder or a file past the bound is named
// as such.
TEST(SettingsFile, AByteOrderMarkIsReadAndAFileThatIsNoSettingsIsNamed) {
  TempDir dir;
  auto file = dir.path / "s.json";
  testing::writeBytes(file, "\xEF\xBB\xBF{\"siteBaseUrl\":\"https://site.example\"}");
  EXPECT_EQ(loadSettings(file.string()).requireSiteBaseUrl(), "https://site.example");

  testing::writeBytes(file, "{\"siteBaseUrl\":\"" + std::string(1 << 20, 'x') + "\"}");
  EXPECT_THAT(errorOf([&] { loadSettingsDeferred(file.string()).requireSiteBaseUrl(); }),
              HasSubstr("設定ファイルが大きすぎます"));
  EXPECT_THAT(errorOf([&] { loadSettingsDeferred(dir.path.string()).requireSiteBaseUrl(); }),
              HasSubstr("設定ファイルとして指定されたものはフォルダーです"));
}

TEST(SettingsFile, MissingFileOrKeyFailsOnlyWhenUsed) {
  TempDir dir;
  const std::string missing = (dir.path / "none.json").string();
  Settings s = loadSettings(missing);  // no error at load time
  EXPECT_FALSE(s.fileFound);
  std::string m = errorOf([&] { s.requireSiteBaseUrl(); });
  EXPECT_THAT(m, HasSubstr("siteBaseUrl"));
  EXPECT_THAT(m, HasSubstr(missing));

  auto file = dir.path / "partial.json";
  // ODPTcenter has an address but no key, and ODPTchallenge is absent altogether. Both must be
  // reported by the full dotted path of the value asked for.
  testing::writeBytes(
      file, R"({"siteBaseUrl":"https://site.example","endpoints":{"ODPTcenter":{"baseUrl":"https://d/api/v4/"}}})");
  Settings p = loadSettings(file.string());
  EXPECT_EQ(p.requireSiteBaseUrl(), "https://site.example");
  m = errorOf([&] { p.requireConsumerKey("ODPTcenter"); });
  EXPECT_THAT(m, HasSubstr("endpoints.ODPTcenter.consumerKey"));
  EXPECT_THAT(m, HasSubstr(file.string()));
  EXPECT_THAT(errorOf([&] { p.requireEndpointBaseUrl("ODPTchallenge"); }),
              HasSubstr("endpoints.ODPTchallenge.baseUrl"));
  EXPECT_THAT(errorOf([&] { p.requireInfoPageUrl(); }), HasSubstr("infoPageUrl"));
}

TEST(SettingsFile, InvalidValuesNameTheSettingAndNeverTheKey) {
  TempDir dir;
  struct Case {
    std::string content;
    std::string setting;  // named in the error
  } cases[] = {
      {"{not json", "JSON"},
      {"[1, 2]", "map"},
      {R"({"siteBaseUrl": 5})", "siteBaseUrl"},
      {R"({"endpoints": {"ODPTcenter": {"answerLimit": 0}}})", "endpoints.ODPTcenter.answerLimit"},
      {R"({"endpoints": {"ODPTcenter": {"answerLimit": 2.5}}})", "endpoints.ODPTcenter.answerLimit"},
      {R"({"endpoints": {"ODPTcenter": {"answerLimit": "9"}}})", "endpoints.ODPTcenter.answerLimit"},
      {R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + std::string(64, 'A') + R"("}}})",
       "endpoints.ODPTcenter.consumerKey"},
      {R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + kKeyB.substr(1) + R"("}}})",
       "endpoints.ODPTcenter.consumerKey"},
      {R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + kKeyB + R"(0"}}})", "endpoints.ODPTcenter.consumerKey"},
      {R"({"endpoints": {"ODPTcenter": {"consumerKey": ")" + kKeyB.substr(0, 63) + R"(g"}}})",
       "endpoints.ODPTcenter.consumerKey"},
  };
  for (const auto& c : cases) {
    auto file = dir.path / "bad.json";
    testing::writeBytes(file, c.content);
    std::string m = errorOf([&] { loadSettings(file.string()); });
    EXPECT_THAT(m, HasSubstr(c.setting)) << c.content;
    EXPECT_THAT(m, HasSubstr(file.string()));
    EXPECT_THAT(m, Not(HasSubstr(kKeyB.substr(1, 40))));
    EXPECT_THAT(m, Not(HasSubstr(std::string(40, 'A'))));
  }
}

// An address that would add a request header or send credentials is refused when read, naming the
// setting and never echoing it; "@" after the host is an ordinary character.
TEST(SettingsFile, AddressesWithLineBreaksOrCredentialsAreRefused) {
  TempDir dir;
  const auto file = dir.path / "s.json";
  struct Case {
    std::string json;
    std::string setting;  // named in the error; empty: accepted
  } cases[] = {
      {R"({"infoPageUrl": "https://a/\r\nX-Evil: SECRET1"})", "infoPageUrl"},
      {R"({"infoPageUrl": "https://a/\nSECRET1"})", "infoPageUrl"},
      {R"({"infoPageUrl": "https://a/\u001b[31mSECRET1"})", "infoPageUrl"},
      {R"({"siteBaseUrl": "https://user:SECRET1@site.example"})", "siteBaseUrl"},
      {R"({"siteBaseUrl": "https://SECRET1@site.example"})", "siteBaseUrl"},
      {R"({"siteBaseUrl": "https://site.example\tSECRET1"})", "siteBaseUrl"},
      {R"({"endpoints": {"ODPTcenter": {"baseUrl": "https://u:SECRET1@d/api/v4/"}}})", "endpoints.ODPTcenter.baseUrl"},
      {R"({"infoPageUrl": "https://u:SECRET1@a/"})", "infoPageUrl"},
      {R"({"siteBaseUrl": "https://site.example/a@b", "infoPageUrl": "https://a/?to=x@y"})", ""},
  };
  for (const auto& c : cases) {
    testing::writeBytes(file, c.json);
    if (c.setting.empty()) {
      EXPECT_NO_THROW(loadSettings(file.string())) << c.json;
      continue;
    }
    const std::string m = errorOf([&] { loadSettings(file.string()); });
    EXPECT_THAT(m, HasSubstr("設定 " + c.setting + " に")) << c.json;
    EXPECT_THAT(m, Not(HasSubstr("SECRET1"))) << c.json;
    EXPECT_EQ(m.find_first_of("\r\n\x1b"), std::string::npos) << m;
  }
}

TEST(SettingsFile, DeferredProblemsStopOnlyWhatNeedsThem) {
  TempDir dir;
  auto file = dir.path / "s.json";
  testing::writeBytes(file, R"({"siteBaseUrl":"https://site.example","endpoints":{)"
                            R"("ODPTchallenge":{"baseUrl":"https://c/api/v4/","consumerKey":"secret-key"},)"
                            R"("ODPTcenter":{"baseUrl":"https://d/api/v4/","consumerKey":")" +
                                kKeyB + R"("}}})");
  // One endpoint's key is malformed, yet the site address and the other endpoint's key stay
  // usable.
  Settings s = loadSettingsDeferred(file.string());
  EXPECT_EQ(s.requireSiteBaseUrl(), "https://site.example");
  EXPECT_EQ(s.requireConsumerKey("ODPTcenter"), kKeyB);
  std::string m = errorOf([&] { s.requireConsumerKey("ODPTchallenge"); });
  EXPECT_THAT(m, HasSubstr("endpoints.ODPTchallenge.consumerKey"));
  EXPECT_THAT(m, Not(HasSubstr("secret-key")));

  // The text stops after the colon, so nothing can be read from it. Asking for an endpoint address
  // must then report the JSON problem.
  testing::writeBytes(file, "{\"siteBaseUrl\": ");
  Settings broken = loadSettingsDeferred(file.string());  // a malformed file does not stop loading
  EXPECT_THAT(errorOf([&] { broken.requireSiteBaseUrl(); }), HasSubstr(file.string()));
  EXPECT_THAT(errorOf([&] { broken.requireEndpointBaseUrl("ODPTcenter"); }), HasSubstr("JSON"));
}

}  // namespace
}  // namespace kestrune::shell
