// Site runs that stop part way (a refusing site, a cancel, a cache that cannot be used) and the
// run after them, through the driver with the page cache named by the settings.
#include "../sitescrape/fake_site.h"
#include "app/driver.h"
#include "app/settings.h"
#include "common/cancel.h"
#include "common/error.h"
#include "source_fixture.h"
#include "sources/site/waiter.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using kestrune::testing::FakeSite;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

bool isTrainPage(const std::string& target) { return target.rfind("/timetable/railway/train?", 0) == 0; }

class SiteResume : public ::testing::Test {
 protected:
  App app;  // the test's own program state
  void SetUp() override {
    useCache(cache.path);
    app.siteClock().setSleep([this](double, const cancel::Token& token) {
      ++pauses;
      pausedFor = &token;
      if (onPause) onPause(pauses);
      token.checkpoint();
    });
  }

  void useCache(std::optional<fs::path> folder) {
    Settings s = testing::siteSettings(site.baseUrl());
    if (folder) s.pageCacheFolder = folder->string();
    app.setSettings(s);
  }

  static json::object line() { return {{"lineName", "テスト線"}, {"lineId", "L1"}, {"inputDate", "20201017"}}; }

  std::optional<ConversionResult> convert(cancel::Token* token = nullptr, progress::Sink* progress = nullptr) {
    ConversionOptions options;
    options.failureOut = nullptr;
    options.cancel = token;
    options.progress = progress;
    return runConversionWithResult(app, "ekitan", line(), "json", json::object{}, options);
  }

  // The bytes of a run that reads every page with no cache, on the same site.
  std::string uninterrupted() {
    testing::TempDir elsewhere;
    useCache(std::nullopt);
    app.setOutputDir(elsewhere.path.string());
    auto result = convert();
    useCache(cache.path);
    app.setOutputDir(out.path.string());
    return result ? testing::readBytes(result->path) : std::string();
  }

  std::vector<std::string> targetsSince(size_t from) const {
    std::vector<std::string> t;
    const auto hits = site.hits();
    for (size_t i = from; i < hits.size(); ++i) t.push_back(hits[i].target);
    return t;
  }

  FakeSite site;
  testing::TempDir cache, out;
  testing::PageScope page{app};
  std::atomic<int> pauses{0};
  std::atomic<const cancel::Token*> pausedFor{nullptr};  // the token the last pause was handed
  std::function<void(int)> onPause;
};

TEST_F(SiteResume, AFailedRunKeepsItsPagesAndTheNextRunFetchesOnlyTheRest) {
  const std::string expected = uninterrupted();
  ASSERT_FALSE(expected.empty());
  const size_t start = site.hits().size();

  int trains = 0;
  site.setGate([&](const std::string& target) { return isTrainPage(target) && ++trains == 3 ? 500 : 0; });
  // The refused page ends the run. 4 station pages, the style sheet and the two train pages came
  // before the refusal.
  EXPECT_ERROR(convert(), ErrorKind::service,
               HasSubstr("\n取得済みの 7 ページは保存されています。もう一度変換すると続きから取得します"));
  const auto shown = page.page->texts("jsSetError");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], HasSubstr("サービスエラー: "));
  EXPECT_THAT(shown[0], HasSubstr("取得済みの 7 ページは保存されています"));
  EXPECT_TRUE(out.names().empty());

  site.setGate(nullptr);
  const size_t failedEnd = site.hits().size();
  EXPECT_EQ(failedEnd - start, 1u + 4 + 1 + 3);
  auto result = convert();
  ASSERT_TRUE(result);
  const auto resumed = targetsSince(failedEnd);
  ASSERT_EQ(resumed.size(), 1u + 3);  // the line page and the train pages not yet read
  EXPECT_EQ(resumed[0], "/timetable/railway/line/L1");
  for (size_t i = 1; i < resumed.size(); ++i) EXPECT_TRUE(isTrainPage(resumed[i])) << resumed[i];
  EXPECT_THAT(result->notes, ElementsAre("前回の取得から 7 ページを再利用しました"));
  EXPECT_EQ(testing::readBytes(result->path), expected);
}

TEST_F(SiteResume, ACancelledRunResumesTheSameWay) {
  const std::string expected = uninterrupted();
  const size_t start = site.hits().size();
  cancel::Token token;
  // Pauses come before the line page, the 4 station pages and each train page (none before the
  // style sheet): the run's eighth pause is the one before its third train page.
  onPause = [&](int n) {
    if (n - 10 == 8) token.request();
  };
  EXPECT_ERROR(convert(&token), ErrorKind::cancelled,
               AllOf(HasSubstr(cancel::kMessage), HasSubstr("取得済みの 7 ページは保存されています")));
  EXPECT_EQ(pausedFor.load(), &token);  // the run's pauses were handed the run's own token
  EXPECT_TRUE(out.names().empty());
  onPause = nullptr;

  const size_t stopped = site.hits().size();
  EXPECT_EQ(stopped - start, 8u);
  auto result = convert();
  ASSERT_TRUE(result);
  EXPECT_EQ(targetsSince(stopped).size(), 1u + 3);
  EXPECT_THAT(result->notes, ElementsAre("前回の取得から 7 ページを再利用しました"));
  EXPECT_EQ(testing::readBytes(result->path), expected);
}

// Pages read from the cache come with no pause, yet a cancel stops the run between two of them.
TEST_F(SiteResume, ACancelStopsARunAmongCachedPages) {
  app.setOutputDir(out.path.string());
  ASSERT_TRUE(convert());
  const size_t cold = site.hits().size();
  const auto written = out.names();

  // Cancelled as the second station page is read from the cache.
  struct CancelAtFetch final : progress::Sink {
    cancel::Token& token;
    int fetched = 0;
    explicit CancelAtFetch(cancel::Token& asked) : token(asked) {}
    void report(const progress::Event& event) override {
      if (std::holds_alternative<progress::Fetched>(event) && ++fetched == 3) token.request();
    }
  };
  cancel::Token token;
  CancelAtFetch sink(token);
  EXPECT_ERROR(convert(&token, &sink), ErrorKind::cancelled, HasSubstr(cancel::kMessage));
  EXPECT_EQ(sink.fetched, 3);  // the line page and two station pages; no page after the cancel
  EXPECT_THAT(targetsSince(cold), ElementsAre("/timetable/railway/line/L1"));
  EXPECT_EQ(out.names(), written);  // no file besides the first run's
}

TEST_F(SiteResume, ACacheThatCannotBeWrittenIsSkippedWithOneMessage) {
  testing::writeBytes(cache.path / "blocked", "a file where the folder should be");
  useCache(cache.path / "blocked" / "pages");
  app.setOutputDir(out.path.string());
  auto result = convert();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->notes.empty());
  EXPECT_EQ(site.hits().size(), 11u);
  int cacheMessages = 0;
  for (const auto& m : page.page->texts("jsSetMessage")) cacheMessages += m.find("キャッシュ") != std::string::npos;
  EXPECT_EQ(cacheMessages, 1);

  // A bad size setting does not stop the run either.
  Settings s = *app.settings();
  s.pageCacheFolder = cache.path.string();
  s.problems["pageCacheMegabytes"] = "設定 pageCacheMegabytes は 0 以上の数でなければなりません";
  app.setSettings(s);
  EXPECT_TRUE(convert());
  EXPECT_EQ(site.hits().size(), 22u);
}

TEST_F(SiteResume, TheAgeOfTheRunDecidesWhatIsReused) {
  app.setOutputDir(out.path.string());
  ASSERT_TRUE(convert());
  const size_t cold = site.hits().size();
  ConversionOptions fresh;
  fresh.failureOut = nullptr;
  fresh.cacheAgeHours = 0;
  auto result = runConversionWithResult(app, "ekitan", line(), "json", json::object{}, fresh);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->notes.empty());
  EXPECT_EQ(site.hits().size(), 2 * cold);
  auto warm = convert();
  ASSERT_TRUE(warm);
  EXPECT_THAT(targetsSince(2 * cold), ElementsAre("/timetable/railway/line/L1"));
  EXPECT_THAT(warm->notes, ElementsAre("前回の取得から 10 ページを再利用しました"));
}

}  // namespace
}  // namespace kestrune::shell
