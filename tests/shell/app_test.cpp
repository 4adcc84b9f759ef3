#include "app/app.h"

#include "../sitescrape/fake_site.h"
#include "common/cancel.h"
#include "common/error.h"
#include "platform/paths.h"
#include "shell_test_support.h"
#include "sources/opendata/api.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace kestrune::shell {
namespace {

TEST(App, OneConversionClaimAtATime) {
  App app;
  EXPECT_FALSE(app.conversionRunning());
  EXPECT_FALSE(app.cancelConversion());  // nothing runs
  {
    ConversionClaim first = app.claimConversion();
    ASSERT_TRUE(first);
    EXPECT_TRUE(app.conversionRunning());
    EXPECT_FALSE(app.claimConversion());
    // Another App has a conversion of its own.
    App other;
    EXPECT_TRUE(other.claimConversion());

    cancel::Token token;
    EXPECT_FALSE(app.cancelConversion());  // claimed, but no token yet
    first.setToken(&token);
    EXPECT_TRUE(app.cancelConversion());
    EXPECT_TRUE(token.requested());

    ConversionClaim moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_TRUE(app.conversionRunning());
  }
  EXPECT_FALSE(app.conversionRunning());
  EXPECT_FALSE(app.cancelConversion());
  EXPECT_TRUE(app.claimConversion());
}

TEST(App, ASettingsSnapshotOutlivesItsReplacement) {
  Settings first;
  first.siteBaseUrl = "https://a.example";
  App app(first);
  const auto held = app.settings();
  Settings second;
  second.siteBaseUrl = "https://b.example";
  app.setSettings(second);
  EXPECT_EQ(held->siteBaseUrl, "https://a.example");
  EXPECT_EQ(app.settings()->siteBaseUrl, "https://b.example");
}

TEST(App, ARelativeOutputFolderIsTakenFromTheCurrentFolderAtOnce) {
  App app;
  EXPECT_EQ(app.outputDir(), programDirectory());
  app.setOutputDir("out/../出力");
  const auto expected = (std::filesystem::current_path() / paths::fromUtf8("出力")).lexically_normal();
  EXPECT_EQ(app.outputDir(), paths::toUtf8(expected));
}

// The endpoint table follows the settings: an endpoint without its settings fails with the
// settings error when used, an unknown name with an input error; a complete one is there.
TEST(App, TheEndpointTableIsBuiltFromTheSettings) {
  App app;
  EXPECT_ERROR(app.endpoint("ODPTcenter"), ErrorKind::usage, ::testing::HasSubstr("endpoints.ODPTcenter"));
  EXPECT_ERROR(app.endpoint("ODPTelsewhere"), ErrorKind::input, ::testing::HasSubstr("ODPTelsewhere"));
  Settings s;
  s.endpoints["ODPTcenter"] = {"https://api.example/v4/", std::string(64, 'a')};
  app.setSettings(s);
  EXPECT_NE(app.endpoint("ODPTcenter"), nullptr);
  EXPECT_THROW(app.endpoint("ODPTchallenge"), Error);
}

TEST(App, TheWaitRuleAndTheSitePause) {
  struct Case {
    double requested, taken;
  } cases[] = {{0.5, 2}, {0, 2}, {-3, 2}, {0.999, 2}, {1, 1}, {1.5, 1.5}, {3600, 3600}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(waitTimeFor(c.requested), c.taken) << c.requested;
  EXPECT_TRUE(std::isinf(waitTimeFor(INFINITY)));  // left for setSiteWait to refuse
  App app;
  app.setSiteWait(3);
  EXPECT_DOUBLE_EQ(app.siteWait(), 3);
  EXPECT_THROW(app.setSiteWait(waitTimeFor(INFINITY)), Error);
  EXPECT_THROW(app.setSiteWait(3600.5), Error);
  EXPECT_DOUBLE_EQ(app.siteWait(), 3);  // the pause in force stays
  app.setSiteWait(1);
}

// Each source's fetcher pauses through that source's clock for that source's pause, and each App
// has its own: another App's site pause is not this one's.
TEST(App, EachSourceFetchesThroughItsOwnClockAndPause) {
  kestrune::testing::FakeSite site;
  App app, other;
  std::vector<double> siteSleeps, openDataSleeps, otherSleeps;
  app.siteClock().setSleep([&](double s, const cancel::Token&) { siteSleeps.push_back(s); });
  app.openDataClock().setSleep([&](double s, const cancel::Token&) { openDataSleeps.push_back(s); });
  other.siteClock().setSleep([&](double s, const cancel::Token&) { otherSleeps.push_back(s); });
  app.setSiteWait(3);
  other.setSiteWait(7);
  progress::NullSink quiet;
  const std::string url = site.baseUrl() + "/timetable/railway/line/L1";
  EXPECT_EQ(app.siteFetcher().get(url, "test", quiet).status, 200);
  EXPECT_EQ(app.openDataFetcher().get(url, "test", quiet).status, 200);
  EXPECT_EQ(other.siteFetcher().get(url, "test", quiet).status, 200);
  EXPECT_THAT(siteSleeps, ::testing::ElementsAre(3));
  EXPECT_THAT(openDataSleeps, ::testing::ElementsAre(opendata::transport::kWait));
  EXPECT_THAT(otherSleeps, ::testing::ElementsAre(7));
}

// A list call and a conversion share the App's endpoint: its view for one call reports to that
// call's sink, and what it fetched is in the cache for the next view.
TEST(App, AnEndpointViewReportsToItsOwnSinkAndSharesTheCache) {
  Settings s;
  s.endpoints["ODPTcenter"] = {"https://api.example/v4/", std::string(64, 'a')};
  App app(s);
  const auto kept = app.endpoint("ODPTcenter");
  progress::RecordingSink first, second;
  const opendata::endpoint a(*kept, first), b(*kept, second);
  a.createUrl("Operator", {});
  EXPECT_EQ(first.events.size(), 2u);  // its length and its address
  EXPECT_TRUE(second.events.empty());
  const std::string id = "odpt.Operator:A";
  opendata::api::cacheSet(id, a, std::make_shared<const boost::json::object>(boost::json::object{{"owl:sameAs", id}}));
  const opendata::Entity found = opendata::api::cacheGet(id, b);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->at("owl:sameAs"), boost::json::value(id));
  // Another App's endpoint of the same settings keeps its own entries.
  App other(s);
  EXPECT_EQ(opendata::api::cacheGet(id, *other.endpoint("ODPTcenter")), nullptr);
}

}  // namespace
}  // namespace kestrune::shell
