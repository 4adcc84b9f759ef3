// Stage 3: train pages, titles, stop rows and the look-up into the station timetables.
#include "common/error.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
using kestrune::testing::FakeSite;
using ::testing::ElementsAre;
using ::testing::Pair;

// Checks how train pages become the trains of one TrainDia. Title and time cell parsing are tried
// on literal text first. TrainStage then runs both stages against the fake site: the station stage
// supplies the page addresses and the departure table, and the train stage reads the pages and
// looks its stops up in that table. Pages must be replaced before run(), because it does all the
// fetching.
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
  // There must be exactly two texts, and even a blank third one is refused. The first must split
  // into exactly two pieces at full-width spaces; an ASCII space doesn't split it.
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
  // A time needs two ASCII digits on each side of the colon and its mark right behind it, with no
  // space or tag between. In "5:10着 15:10着" the first time is therefore passed over and 15:10 is
  // the arrival.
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
  // Stage 2 of the test line, then stage 3.
  TrainDia run() {
    Stations stations;
    // The station names as the train pages show them.
    const std::pair<const char*, const char*> line[] = {{"甲", "s1"}, {"乙", "s2"}, {"前", "s3"}, {"丁", "s4"}};
    for (auto [name, code] : line)
      stations.push_back(Station{name, {site.baseUrl() + "/timetable/railway/station/" + code}, std::nullopt});
    // The result is kept in the fixture because the train stage takes its date, addresses and
    // departures from it. Each run() replaces it.
    stage2 = getTrainByStation(config(), stations, day("20201017"));
    return getTrainByTimetable(config(), stage2.created, stage2.trainURLList, stage2.stationTimeList);
  }
  StationTables stage2;
};

std::vector<std::string> trainKeys(const TrainDia& dia) {
  std::vector<std::string> out;
  for (const auto& [key, train] : dia.trains) out.push_back(key);
  return out;
}

// One field of every stop of a train ("null" for none).
std::vector<std::string> column(const Train& train, std::optional<std::string> TrainStop::*field) {
  std::vector<std::string> out;
  for (const TrainStop& stop : train.timetable) out.push_back((stop.*field).value_or("null"));
  return out;
}
// The overload for fields that are always present; the type of the member pointer selects it.
std::vector<std::string> column(const Train& train, std::string TrainStop::*field) {
  std::vector<std::string> out;
  for (const TrainStop& stop : train.timetable) out.push_back(stop.*field);
  return out;
}

}  // namespace

TEST_F(TrainStage, ReadsEveryTrainPageIntoOneDia) {
  const TrainDia dia = run();
  // The name is built from the revision date found by the station stage.
  EXPECT_EQ(dia.name, "20201017改正");
  // Keys join number, origin and destination, the last two from the page's title. That is why 102
  // runs from 遠方 to 先方, although neither is a station of the line.
  EXPECT_THAT(trainKeys(dia), ElementsAre("101:甲-丁:0", "103:甲-丁:0", "104:甲-前:0", "102:遠方-先方:0"));

  // A through-service train with stops beyond the line, full-width platforms and notes.
  const Train& through = *dia.trains.find("102:遠方-先方:0");
  EXPECT_EQ(through.number, "102");
  EXPECT_EQ(through.origin, "遠方");
  EXPECT_EQ(through.destination, "先方");
  EXPECT_EQ(through.type, "快速");
  EXPECT_THAT(through.notes, ElementsAre("全車指定席", "途中駅で<連結>"));
  EXPECT_THAT(column(through, &TrainStop::name), ElementsAre("遠方", "丁", "乙", "甲", "先方"));
  EXPECT_THAT(column(through, &TrainStop::platform), ElementsAre("", "1番線", "2番線", "", ""));
  // The first and last stops lie outside the line, so no departure is listed for them and both
  // type and direction stay empty.
  EXPECT_THAT(column(through, &TrainStop::type), ElementsAre("null", "快速", "快速", "快速", "null"));
  std::vector<std::optional<std::int64_t>> tabs;
  for (const TrainStop& stop : through.timetable) tabs.push_back(stop.stationDirection);
  EXPECT_THAT(tabs, ElementsAre(std::nullopt, 1, 1, 1, std::nullopt));
  // Departure 06:00 at 丁 by train 102 leads to the entry "0600-丁-102", which supplies the type,
  // the destination 甲～先方 and direction 1. Comparing the whole stop covers the fields not checked
  // above.
  TrainStop second;
  second.name = "丁";
  second.arr = "05:59";
  second.dep = "06:00";
  second.platform = "1番線";
  second.number = "102";
  second.type = "快速";
  second.destination = "甲～先方";
  second.stationDirection = 1;
  EXPECT_EQ(through.timetable.at(1), second);

  // An arrival-only stop is looked up by its arrival; the terminus is listed nowhere.
  const Train& local = *dia.trains.find("101:甲-丁:0");
  EXPECT_THAT(column(local, &TrainStop::arr), ElementsAre("null", "06:09", "06:19", "06:30"));
  EXPECT_THAT(column(local, &TrainStop::dep), ElementsAre("06:00", "06:10", "06:20", "null"));
  EXPECT_THAT(column(local, &TrainStop::platform), ElementsAre("1番線", "", "2", "12番線"));
  EXPECT_THAT(column(local, &TrainStop::type), ElementsAre("普通", "普通", "普通", "null"));
  EXPECT_THAT(local.notes, ElementsAre());

  // The type changes on the way: each stop carries its station's listing.
  EXPECT_THAT(column(*dia.trains.find("103:甲-丁:0"), &TrainStop::type), ElementsAre("普通", "普通", "快速", "null"));

  // Two pages of one train: the one with more stops wins and keeps the key's place.
  const Train& twice = *dia.trains.find("104:甲-前:0");
  EXPECT_THAT(column(twice, &TrainStop::name), ElementsAre("甲", "乙", "前"));
  EXPECT_THAT(twice.url, ::testing::HasSubstr("tx=2-E-104"));

  using kestrune::progress::StageId;
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(StageId::siteStations, 4), Pair(StageId::siteTrains, 5)));
}

TEST_F(TrainStage, OnEqualStopCountsTheFirstPageStays) {
  // Both addresses of train 104 now serve the same content, so the stop counts tie and only the
  // stored address shows which page was kept. A later page has to have more stops to replace an
  // earlier one.
  site.replace("train-2-E-104.html", FakeSite::fixture("train-2-D-104.html"));
  const TrainDia dia = run();
  EXPECT_THAT(dia.trains.find("104:甲-前:0")->url, ::testing::HasSubstr("tx=2-D-104"));
}

TEST_F(TrainStage, BadTrainPagesFail) {
  const std::string good = FakeSite::fixture("train-1-A-101.html");
  // Changes the first occurrence in a copy of the good page. The check makes a case fail visibly
  // if the fixture no longer contains the text it means to alter.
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
  // Each page has one defect. Doubling the line break leaves a blank third title text, the form
  // parseTrainTitle refuses.
  const Case cases[] = {
      {"no title", edit("ek-onetrain-title-inner", "ek-title")},
      {"three title texts", edit("<br>", "<br> <br>")},
      {"row without platform cell", edit(R"(<td class="td-platform">１番線</td>)", "")},
      {"row without station link", edit(R"(<a href="/s">乙</a>)", "乙")},
      {"row without time cell", edit(R"(<td class="td-dep-and-arr-time">06:00発</td>)", "")},
  };
  // Only the page of train 101 is spoiled; the other trains' pages stay good, yet the whole run
  // must fail rather than skip one train.
  for (const auto& c : cases) {
    site.replace("train-1-A-101.html", c.html);
    EXPECT_THROW(run(), Error) << c.name;
  }
}
