// Stage 3: train pages, titles, stop rows and the look-up into the station timetables.
#include "common/error.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"
#include "support/json_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
namespace json = boost::json;
using kestrune::testing::column;
using kestrune::testing::FakeSite;
using kestrune::testing::keys;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(ParseTrainTitle, OriginTypeAndDestination) {
  struct Case {
    const char* a;
    const char* b;
    const char* origin;
    const char* type;
    const char* destination;
  };
  const Case cases[] = {
      {"東海道線　始発：東京", "快速　熱海行き", "東京", "快速", "熱海"},
      {"東海道線　始発：東京", "熱海行き", "東京", "", "熱海"},
      {"東海道線　始発：東京", "快速　熱海行き(臨時)", "東京", "快速", "熱海"},
      {"東海道線　始発：東京", "快速　熱海行き（臨時）", "東京", "快速", "熱海（臨時）"},
      {"東海道線　始発：東京", "特別　快速　熱海行き", "東京", "特別　快速", "熱海"},
      {"東海道線　東京", "快速　熱海", "東京", "快速", "熱海"},
  };
  for (const auto& c : cases) {
    TrainTitle t = parseTrainTitle({c.a, c.b});
    EXPECT_EQ(t.origin, c.origin) << c.b;
    EXPECT_EQ(t.type, c.type) << c.b;
    EXPECT_EQ(t.destination, c.destination) << c.b;
  }
  const std::vector<std::vector<std::string>> bad = {
      {"東海道線　始発：東京"},
      {"東海道線　始発：東京", "快速　熱海行き", " "},
      {"東海道線 始発：東京", "快速　熱海行き"},
      {"東海道線　始発：東京　臨時", "快速　熱海行き"},
  };
  for (const auto& b : bad) EXPECT_THROW(parseTrainTitle(b), Error) << b[0];
}

TEST(ParseTimeCell, TimesDirectlyBeforeTheirMark) {
  struct Case {
    const char* cell;
    std::optional<std::string> arr, dep;
  };
  const Case cases[] = {
      {"05:10着<br>05:12発", "05:10", "05:12"}, {"05:10着", "05:10", std::nullopt},
      {"05:12発", std::nullopt, "05:12"},       {"<span>05:10</span>着", std::nullopt, std::nullopt},
      {"05:10 着", std::nullopt, std::nullopt}, {"０５:１０着", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},         {"5:10着 15:10着", "15:10", std::nullopt},
  };
  for (const auto& c : cases) {
    StopTimes t = parseTimeCell(c.cell);
    EXPECT_EQ(t.arr, c.arr) << c.cell;
    EXPECT_EQ(t.dep, c.dep) << c.cell;
  }
}

namespace {

struct TrainStage : kestrune::testing::SiteTest {
  // Stage 2 of the test line, then stage 3 with fresh reports.
  json::object run() {
    json::array stations;
    for (auto code : {"s1", "s2", "s3", "s4"})
      stations.push_back(json::object{
          {"name", code}, {"url", json::array{json::string(site.baseUrl() + "/timetable/railway/station/" + code)}}});
    // The station names as the train pages show them.
    const char* names[] = {"甲", "乙", "前", "丁"};
    for (size_t i = 0; i < 4; ++i) stations[i].as_object()["name"] = names[i];
    json::object header{{"name", "テスト線"}, {"lineId", "L1"}, {"inputDate", "20201017"}};
    stage2 = getTrainByStation(config(), stations, header, day("20201017"));
    return getTrainByTimetable(config(), stage2.at("railwayData").as_object(), stage2.at("trainURLList").as_object(),
                               stage2.at("stationTimeList").as_object());
  }
  json::object stage2;
};

}  // namespace

TEST_F(TrainStage, ReadsEveryTrainPageIntoOneDia) {
  json::object out = run();
  EXPECT_THAT(keys(out.at("trains").as_object()), ElementsAre("20201017改正"));
  const json::object& dia = out.at("trains").at("20201017改正").as_object();
  EXPECT_THAT(keys(dia), ElementsAre("101:甲-丁:0", "103:甲-丁:0", "104:甲-前:0", "102:遠方-先方:0"));

  // A through-service train with stops beyond the line, full-width platforms and notes.
  const json::object& through = dia.at("102:遠方-先方:0").as_object();
  EXPECT_THAT(keys(through), ElementsAre("url", "number", "origin", "destination", "via", "type", "name", "distance",
                                         "direction", "fareType", "note", "timetable"));
  EXPECT_EQ(
      json::serialize(json::object{{"number", through.at("number")},
                                   {"origin", through.at("origin")},
                                   {"destination", through.at("destination")},
                                   {"type", through.at("type")},
                                   {"name", through.at("name")},
                                   {"note", through.at("note")}}),
      R"({"number":"102","origin":"遠方","destination":"先方","type":"快速","name":["",0],"note":["全車指定席","途中駅で<連結>"]})");
  EXPECT_THAT(column(through, "name"), ElementsAre("遠方", "丁", "乙", "甲", "先方"));
  EXPECT_THAT(column(through, "platform"), ElementsAre("", "1番線", "2番線", "", ""));
  EXPECT_THAT(column(through, "type"), ElementsAre("null", "快速", "快速", "快速", "null"));
  EXPECT_THAT(column(through, "stationDirection"), ElementsAre("null", "1", "1", "1", "null"));
  EXPECT_EQ(json::serialize(through.at("timetable").at(1)),
            R"({"name":"丁","direction":null,"arr":"05:59","dep":"06:00","platform":"1番線","number":"102",)"
            R"("type":"快速","destination":"甲～先方","stationDirection":1,"note":[]})");

  // An arrival-only stop is looked up by its arrival; the terminus is listed nowhere.
  const json::object& local = dia.at("101:甲-丁:0").as_object();
  EXPECT_THAT(column(local, "arr"), ElementsAre("null", "06:09", "06:19", "06:30"));
  EXPECT_THAT(column(local, "dep"), ElementsAre("06:00", "06:10", "06:20", "null"));
  EXPECT_THAT(column(local, "platform"), ElementsAre("1番線", "", "2", "12番線"));
  EXPECT_THAT(column(local, "type"), ElementsAre("普通", "普通", "普通", "null"));

  // The type changes on the way: each stop carries its station's listing.
  EXPECT_THAT(column(dia.at("103:甲-丁:0").as_object(), "type"), ElementsAre("普通", "普通", "快速", "null"));

  // Two pages of one train: the one with more stops wins and keeps the key's place.
  const json::object& twice = dia.at("104:甲-前:0").as_object();
  EXPECT_THAT(column(twice, "name"), ElementsAre("甲", "乙", "前"));
  EXPECT_THAT(std::string(twice.at("url").as_string()), ::testing::HasSubstr("tx=2-E-104"));

  using kestrune::progress::StageId;
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(StageId::siteStations, 4), Pair(StageId::siteTrains, 5)));
}

TEST_F(TrainStage, OnEqualStopCountsTheFirstPageStays) {
  site.replace("train-2-E-104.html", FakeSite::fixture("train-2-D-104.html"));
  json::object out = run();
  const json::object& twice = out.at("trains").at("20201017改正").at("104:甲-前:0").as_object();
  EXPECT_THAT(std::string(twice.at("url").as_string()), ::testing::HasSubstr("tx=2-D-104"));
}

TEST_F(TrainStage, BadTrainPagesFail) {
  const std::string good = FakeSite::fixture("train-1-A-101.html");
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string page = good;
    auto at = page.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return page.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string html;
  };
  const Case cases[] = {
      {"no title", edit("ek-onetrain-title-inner", "ek-title")},
      {"three title texts", edit("<br>", "<br> <br>")},
      {"row without platform cell", edit(R"(<td class="td-platform">１番線</td>)", "")},
      {"row without station link", edit(R"(<a href="/s">乙</a>)", "乙")},
      {"row without time cell", edit(R"(<td class="td-dep-and-arr-time">06:00発</td>)", "")},
  };
  for (const auto& c : cases) {
    site.replace("train-1-A-101.html", c.html);
    EXPECT_THROW(run(), Error) << c.name;
  }
}
