// The open-data source end to end: the driver's sources "ODPTchallenge" and "ODPTcenter" and the
// page's operator and railway lists, against the fake open-data service.
#include "../opendata/fake_service.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/settings.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "model/json_form.h"
#include "oudia/oud_text.h"
#include "source_fixture.h"
#include "sources/opendata/endpoint.h"
#include "support/expect_error.h"
#include "support/json_keys.h"
#include "text/unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
using kestrune::testing::FakeOdptService;
using kestrune::testing::keys;
using kestrune::testing::kTestKey;
using kestrune::testing::kWrongKey;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Both endpoints point at the same fake service and differ only in the key, so a test chooses
// between success and refusal by the source name, and requestCount() covers both.
class OdptSource : public testing::AppTest {
 protected:
  void SetUp() override {
    configure(service.baseUrl(), kTestKey, service.baseUrl(), kWrongKey);
    // Pauses are recorded in seconds instead of being waited for, under a lock in case they come
    // from several threads. The callback refers to members of this class, which are destroyed
    // before the base class's, so no fetch may outlive the test body.
    app.openDataClock().setSleep([this](double s, const cancel::Token&) {
      std::lock_guard l(mutex);
      sleeps.push_back(s);
    });
  }

  // Challenge endpoint with the right key, center endpoint with the given one.
  void configure(const std::string& challengeUrl, const std::string& challengeKey, const std::string& centerUrl,
                 const std::string& centerKey) {
    app.setSettings(testing::openDataSettings(
        {{"ODPTchallenge", {challengeUrl, challengeKey}}, {"ODPTcenter", {centerUrl, centerKey}}}));
  }

  static json::object railway(const char* id) { return {{"lineId", id}}; }
  // Every argument the page received, as text.
  std::string pageTraffic() const {
    // Call names and serialized arguments are joined into one text, so a single search finds a key
    // however deep it is nested.
    std::string all;
    for (const auto& c : scope.page->calls()) all += c.name + " " + json::serialize(c.argument) + "\n";
    return all;
  }

  FakeOdptService service;
  std::mutex mutex;
  std::vector<double> sleeps;
};

TEST_F(OdptSource, JsonOutputAndPageTrafficWithoutTheKey) {
  getTrainData(app, "ODPTchallenge", railway("odpt.Railway:TestRail.Main"), "json", json::object{});
  EXPECT_THAT(dir.names(), ElementsAre("ODPTchallengeテスト鉄道本線_2026-03-14改正_2026-03-10作成.json"));
  const std::string bytes = testing::readBytes(dir.at(dir.names().at(0)));
  json::object record = json::parse(bytes).as_object();
  EXPECT_THAT(keys(record), ElementsAre("railwayData", "stations", "trains", "types"));
  // The typed record reads the open-data record and writes it back byte for byte.
  EXPECT_EQ(model::write(model::read(bytes)), unicode::replaceAll(bytes, "\r\n", "\n"));
  EXPECT_EQ(record.at("railwayData").at("データ取得元"), "公共交通オープンデータチャレンジ");
  EXPECT_EQ(record.at("trains").as_object().size(), 3u);

  // Five stage messages, and every one of the 16 requests reported as a stage of one fetch.
  auto messages = scope.page->texts("jsSetMessage");
  ASSERT_GE(messages.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(messages.begin(), messages.begin() + 5),
              ElementsAre("('(1) 路線情報生成中',){}", "('(2) 駅情報生成中',){}", "('(3) 列車情報生成中',){}",
                          "('(4) 環状線設定中',){}", "('(5) 種別取得中',){}"));
  auto fetched = scope.page->texts("jsSetFetched");
  ASSERT_EQ(fetched.size(), 16u);
  EXPECT_EQ(fetched[0], service.baseUrl() + " Railway {\"odpt:operator\": \"odpt.Operator:TestRail\"}");
  EXPECT_EQ(service.requestCount(), 16u);
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());

  // The key travels in the request addresses only.
  for (const auto& seen : service.seen()) EXPECT_THAT(seen.target, HasSubstr(kTestKey));
  EXPECT_EQ(pageTraffic().find(kTestKey), std::string::npos);
  EXPECT_EQ(bytes.find(kTestKey), std::string::npos);
}

TEST_F(OdptSource, OuDiaSecondFilesReadBack) {
  struct Case {
    const char* railway;
    // The loop line comes back to its first station, and the second occurrence is written as 北口(2)
    // to keep the two names apart.
    std::vector<std::string> stations;
  } cases[] = {
      {"odpt.Railway:TestRail.Main", {"青山", "坂下", "中町", "東浜"}},
      {"odpt.Railway:TestRail.Loop", {"北口", "南口", "西口", "北口(2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.railway);
    auto path = runConversion(app, "ODPTchallenge", railway(c.railway), "OuDiaSecond", json::object{});
    ASSERT_TRUE(path);
    const std::string text = testing::oud2Text(*path);
    ASSERT_FALSE(text.empty());
    auto tree = oudia::fromOud(text);
    ASSERT_TRUE(tree);
    // Parsing the file and writing the tree again must give the same text, so nothing in the
    // output is lost or reordered by the reader.
    EXPECT_EQ(oudia::toOud(*tree, 2), text);
    // The line break ends the match: without it 北口 would also be found in 北口(2), and a missing
    // first station would go unnoticed. Only presence is checked, not order.
    for (const auto& s : c.stations) EXPECT_THAT(text, HasSubstr("Ekimei=" + s + "\n"));
    EXPECT_EQ(text.find(kTestKey), std::string::npos);
  }
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
}

TEST_F(OdptSource, WrongKeyFailsAtOnceWithTheStatusAndNoFile) {
  // The failure takes two routes: the caller gets the exception, and the page gets exactly one
  // error text carrying the HTTP status.
  EXPECT_THROW(getTrainData(app, "ODPTcenter", railway("odpt.Railway:TestRail.Main"), "json", json::object{}), Error);
  auto errors = scope.page->texts("jsSetError");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("403"));
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(sleeps, std::vector<double>{0.1});  // the request pause only: no retry
  EXPECT_TRUE(dir.names().empty());
  EXPECT_EQ(pageTraffic().find(kWrongKey), std::string::npos);
}

TEST_F(OdptSource, TrainWithoutAnyTypeIsWrittenUnderNoType) {
  // The freight train has no type on any stop: it is converted under the empty type name.
  auto path =
      runConversion(app, "ODPTchallenge", railway("odpt.Railway:OtherRail.Freight"), "OuDiaSecond", json::object{});
  ASSERT_TRUE(path);
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
  const std::string text = testing::oud2Text(*path);
  // The empty type name does not reach the file as an empty value: it is written as 種別なし, and
  // train F1 is kept.
  EXPECT_THAT(text, HasSubstr("Syubetsumei=種別なし\n"));
  EXPECT_THAT(text, HasSubstr("Ressyabangou=F1\n"));
}

TEST_F(OdptSource, OperatorAndRailwayLists) {
  progress::RecordingSink progress;
  EXPECT_EQ(json::serialize(getODPTOperatorList(*app.endpoint("ODPTchallenge"), progress)),
            R"([["odpt.Operator:TestRail","テスト鉄道"],["odpt.Operator:OtherRail","他社線"]])");
  EXPECT_EQ(json::serialize(getODPTRailwayList(*app.endpoint("ODPTchallenge"), progress, "odpt.Operator:TestRail")),
            R"([["odpt.Railway:TestRail.Main","本線"],["odpt.Railway:TestRail.Loop","環状線"]])");
  EXPECT_THROW(getODPTOperatorList(*app.endpoint("ODPTelsewhere"), progress), Error);
  EXPECT_EQ(service.requestCount(), 2u);
  // Each request is reported to the sink the call was handed, without the key.
  std::vector<std::string> fetched;
  for (const auto& e : progress.events)
    if (const auto* f = std::get_if<progress::Fetched>(&e)) fetched.push_back(f->address);
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_THAT(fetched[0], HasSubstr("Operator"));
  EXPECT_THAT(fetched[1], HasSubstr("odpt.Operator:TestRail"));
  for (const auto& f : fetched) EXPECT_EQ(f.find(kTestKey), std::string::npos) << f;
  EXPECT_TRUE(scope.page->calls().empty());  // nothing went to the page
}

TEST_F(OdptSource, EndpointsAreSharedSoTheCacheOutlivesOneCall) {
  getTrainData(app, "ODPTchallenge", railway("odpt.Railway:TestRail.Main"), "json", json::object{});
  // Resets the count, so the number below belongs to the second conversion alone. The same
  // conversion takes 16 requests on a fresh app, as the first test of this fixture shows, so 12
  // answers come from the cache.
  service.clear();
  getTrainData(app, "ODPTchallenge", railway("odpt.Railway:TestRail.Main"), "json", json::object{});
  EXPECT_EQ(service.requestCount(), 4u);  // the four calendar lists; everything else is cached
  // The second conversion adds a file and does not replace the first one.
  EXPECT_EQ(dir.names().size(), 2u);
}

// The type colours are drawn from the railway and its type names: the same data gives the same
// bytes, in this program or the next.
TEST_F(OdptSource, TwoConversionsOfOneRailwayAreByteIdentical) {
  std::vector<std::string> files;
  for (int run = 0; run < 2; ++run) {
    auto path = runConversion(app, "ODPTchallenge", railway("odpt.Railway:TestRail.Main"), "OuDia", json::object{});
    ASSERT_TRUE(path);
    files.push_back(testing::readBytes(*path));
  }
  App other;
  other.setSettings(testing::openDataSettings({{"ODPTchallenge", {service.baseUrl(), kTestKey}}}));
  other.setOutputDir(paths::toUtf8(dir.path / "other"));
  other.openDataClock().setSleep([](double, const cancel::Token&) {});
  std::filesystem::create_directories(dir.path / "other");
  auto path = runConversion(other, "ODPTchallenge", railway("odpt.Railway:TestRail.Main"), "OuDia", json::object{});
  ASSERT_TRUE(path);
  files.push_back(testing::readBytes(*path));
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
  EXPECT_THAT(files[0], HasSubstr("DiagramSenColor="));  // the types' colours are in the file
}

// A part that the service's limit may have cut still gives its file; the page is told which.
TEST_F(OdptSource, PartAtTheLimitIsWrittenAndThePageIsTold) {
  FakeOdptService kappa(kestrune::testing::fixturePath("kappa_railways.json"));
  kappa.setAnswerLimit(5);
  app.setSettings(testing::openDataSettings({{"ODPTchallenge", {kappa.baseUrl(), kTestKey, 5}}}));
  auto path = runConversion(app, "ODPTchallenge", railway("odpt.Railway:Kappa.Busy"), "OuDiaSecond", json::object{});
  ASSERT_TRUE(path);
  // The five outbound trains the service gave, and both inbound ones.
  const std::string text = testing::oud2Text(*path);
  size_t trains = 0;
  for (size_t p = 0; (p = text.find("Ressyabangou=", p)) != std::string::npos; ++p) ++trains;
  EXPECT_EQ(trains, 7u);
  EXPECT_THAT(
      scope.page->texts("jsSetMessage"),
      ::testing::Contains(HasSubstr("取得上限 (5 件) に達したため、繁忙線 (odpt.Railway:Kappa.Busy) の平日 "
                                    "(odpt.Calendar:Weekday)・港方面・普通の列車が欠けている可能性があります")));
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
}

// An address written without its final "/" reaches the same data types as one with it.
TEST_F(OdptSource, BaseUrlWithoutItsFinalSlashFromTheSettingsFile) {
  std::string base = service.baseUrl();
  base.pop_back();
  const auto file = dir.path / "settings-no-slash.json";
  testing::writeBytes(
      file, R"({"infoPageUrl":"https://kestrune.test/about","endpoints":{"ODPTchallenge":{"baseUrl":")" + base +
                R"(","consumerKey":")" + kTestKey + R"("}}})");
  app.setSettings(loadSettings(paths::toUtf8(file)));
  progress::NullSink quiet;
  EXPECT_EQ(getODPTOperatorList(*app.endpoint("ODPTchallenge"), quiet).as_array().size(), 2u);
  ASSERT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(service.seen()[0].target.rfind("/api/v4/odpt:Operator?", 0), 0u);
}

TEST_F(OdptSource, EndpointSettingErrorsNameTheSettingNeverTheKey) {
  struct Case {
    std::string url;
    std::string key;
    const char* setting;
  } cases[] = {
      {"", kTestKey, "endpoints.ODPTcenter.baseUrl"},
      {service.baseUrl(), "", "endpoints.ODPTcenter.consumerKey"},
      {"http://odpt.example.jp/api/v4/", kTestKey, "endpoints.ODPTcenter.baseUrl"},
  };
  progress::NullSink quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    app.setSettings(testing::openDataSettings({{"ODPTchallenge", {service.baseUrl(), kTestKey}},
                                               {"ODPTcenter",
                                                {c.url.empty() ? std::nullopt : std::optional(c.url),
                                                 c.key.empty() ? std::nullopt : std::optional(c.key)}}}));
    EXPECT_ERROR(getODPTOperatorList(*app.endpoint("ODPTcenter"), quiet), ErrorKind::usage,
                 AllOf(HasSubstr(c.setting), Not(HasSubstr(kTestKey))));
    // The other endpoint still works.
    EXPECT_NO_THROW(getODPTOperatorList(*app.endpoint("ODPTchallenge"), quiet));
  }
}

}  // namespace
}  // namespace kestrune::shell
