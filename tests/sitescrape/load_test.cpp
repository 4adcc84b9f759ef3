// The whole site conversion against the fake site: stage order, pacing, loop lines.
#include "common/error.h"
#include "model/json_form.h"
#include "site_fixture.h"
#include "sources/site/fetch.h"
#include "sources/site/scraper.h"
#include "sources/site/waiter.h"
#include "support/json_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
namespace json = boost::json;
using kestrune::testing::column;
using kestrune::testing::keys;
using kestrune::testing::kInfoPage;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The record's JSON form, which the tests read its shape from.
json::object recordOf(const model::TrainData& data) { return json::parse(model::write(data)).as_object(); }

struct Load : kestrune::testing::SiteTest {};

}  // namespace

TEST_F(Load, WholeLineIntoOneRecord) {
  waiter::setWaitTime(fetcher, 3);
  const model::TrainData data = load(config(), "テスト線", code("L1"), day("20201017"), std::nullopt, std::nullopt);
  json::object record = recordOf(data);

  EXPECT_THAT(keys(record),
              ElementsAre("railwayData", "stations", "trainURLList", "stationTimeList", "types", "trains"));
  // The record reads back as it was written.
  EXPECT_EQ(model::write(model::read(model::write(data))), model::write(data));
  EXPECT_EQ(json::serialize(record.at("railwayData")),
            R"({"name":"テスト線","lineId":"L1","inputDate":"20201017","ascendingDirectionName":"下り",)"
            R"("descendingDirectionName":"上り","created":"20201017"})");
  const json::object& dia = record.at("trains").at("20201017改正").as_object();
  EXPECT_THAT(column(dia.at("101:甲-丁:0"), "direction"), ElementsAre("DN", "DN", "DN", "DN"));
  // Train 102 starts at 遠方 and ends at 先方, both off the line, so these two stops have no
  // direction; the three between run against the station order and are UP.
  EXPECT_THAT(column(dia.at("102:遠方-先方:0"), "direction"), ElementsAre("null", "UP", "UP", "UP", "null"));
  for (auto& [key, train] : dia)
    for (auto& stop : train.at("timetable").as_array())
      EXPECT_THAT(keys(stop.as_object()),
                  ElementsAre("name", "direction", "arr", "dep", "platform", "number", "type", "destination", "note"))
          << key;

  // The parts of the record, each in its keys' order.
  EXPECT_EQ(json::serialize(record.at("stations").at(2)),
            R"({"name":"前","url":[")" + site.baseUrl() + R"(/timetable/railway/station/s3"]})");
  EXPECT_EQ(json::serialize(record.at("trainURLList").at("101")),
            R"({"A-101":{"url":")" + site.baseUrl() +
                R"(/timetable/railway/train?sf=s1&tx=1-A-101&dt=20201017&departure="}})");
  // One train number can have several page addresses: 104 is listed under both D-104 and E-104.
  EXPECT_THAT(keys(record.at("trainURLList").at("104").as_object()), ElementsAre("D-104", "E-104"));
  const json::object& times = record.at("stationTimeList").as_object();
  EXPECT_EQ(times.size(), 11u);
  EXPECT_EQ(keys(times).front(), "0600-甲-101");
  EXPECT_EQ(json::serialize(times.at("0600-丁-102")), R"({"type":"快速","destination":"甲～先方","direction":1})");
  EXPECT_EQ(json::serialize(record.at("types")),
            R"({"普通":{"class":["ek-train-link","local"],"short":"普","colorCode":"#E60012"},)"
            R"("快速":{"class":["ek-train-link","rapid"],"short":"快","colorCode":"#0a6"}})");
  const json::object& through = dia.at("102:遠方-先方:0").as_object();
  EXPECT_THAT(keys(through), ElementsAre("url", "number", "origin", "destination", "via", "type", "name", "distance",
                                         "direction", "fareType", "note", "timetable"));
  json::object head;
  for (const auto& [key, value] : through)
    if (key != "url" && key != "timetable") head[key] = value;
  EXPECT_EQ(json::serialize(head),
            R"({"number":"102","origin":"遠方","destination":"先方","via":null,"type":"快速","name":["",0],)"
            R"("distance":0,"direction":null,"fareType":null,"note":["全車指定席","途中駅で<連結>"]})");
  // The stop at 丁, leaving at 06:00, has the type and destination of the listing 0600-丁-102 above.
  EXPECT_EQ(json::serialize(through.at("timetable").at(1)),
            R"({"name":"丁","direction":"UP","arr":"05:59","dep":"06:00","platform":"1番線","number":"102",)"
            R"("type":"快速","destination":"甲～先方","note":[]})");
  // 遠方 is not on the line and so has no station listing: type, destination and direction are null.
  EXPECT_EQ(json::serialize(through.at("timetable").at(0)),
            R"({"name":"遠方","direction":null,"arr":null,"dep":"05:40","platform":"","number":"102",)"
            R"("type":null,"destination":null,"note":[]})");
  // Every stop names its station on the line.
  for (const auto& train : data.dias.at(0).trains)
    for (const auto& stop : train.timetable)
      EXPECT_EQ(stop.station, data.findStation(data.text(stop.name))) << data.text(stop.name);

  // Pacing: one pause of waitTime per page (line, 4 stations, 5 trains), none for the style sheet.
  const auto hits = site.hits();
  ASSERT_EQ(hits.size(), 11u);
  EXPECT_EQ(sleeps.pauses(), std::vector<double>(10, 3.0));
  int sheets = 0;
  for (const auto& hit : hits) {
    if (hit.target == "/timetable/pc/css/common/common-blessed1.css") {
      ++sheets;
      // The style sheet is asked for with a user agent of its own, which differs from that of the
      // information pages and does not contain Kestrune.
      EXPECT_NE(hit.userAgent, userAgent(kInfoPage));
      EXPECT_EQ(hit.userAgent.find("Kestrune"), std::string::npos);
    } else {
      EXPECT_EQ(hit.userAgent, userAgent(kInfoPage)) << hit.target;
    }
  }
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(hits[5].target, "/timetable/pc/css/common/common-blessed1.css");  // after the station pages
  EXPECT_EQ(reports.fetched().size(), 10u);
  // The stages in order, each with the pages it announced; as many pages were read.
  using kestrune::progress::StageId;
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(StageId::siteLine, 1), Pair(StageId::siteStations, 4),
                                            Pair(StageId::siteTrains, 5), Pair(StageId::siteDirections, std::nullopt)));
}

// Page texts with quotation marks, backslashes and control characters reach every part of the
// record (a station's name, the listings' keys, a train's note) as they were, in valid JSON.
TEST_F(Load, TextsThatNeedEscapesTravelWhole) {
  // Changes the first match in a fixture page and serves the result under the page's own name.
  // ASSERT_NE leaves only this lambda, so if the text is missing the test goes on with the page
  // unchanged.
  auto edit = [&](const char* page, const std::string& from, const std::string& to) {
    std::string text = kestrune::testing::FakeSite::fixture(page);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    site.replace(page, text.replace(at, from.size(), to));
  };
  // The reference &#9; stands for a tab, and the station's final 駅 is dropped, which gives the
  // name expected below: 乙, a quotation mark, a backslash and a tab.
  edit("line-L1.html", ">乙駅<", ">乙\"\\&#9;駅<");
  edit("train-1-B-102.html", "・全車指定席", "・全車\"指定\\席&#1;");
  const model::TrainData data = load(config(), "テスト線", code("L1"), day("20201017"), std::nullopt, std::nullopt);
  const std::string text = model::write(data);
  json::object record = json::parse(text).as_object();
  EXPECT_EQ(model::write(model::read(text)), text);

  const std::string name = "乙\"\\\t";
  EXPECT_EQ(record.at("stations").at(1).at("name").as_string(), name);
  EXPECT_TRUE(record.at("stationTimeList").as_object().contains("0610-" + name + "-101"));
  const json::object& dia = record.at("trains").at("20201017改正").as_object();
  // The reference &#1; arrives as the single byte 1, and the dot that stands before the note on
  // the page is gone.
  EXPECT_EQ(dia.at("102:遠方-先方:0").at("note").at(0), "全車\"指定\\席\x01");
}

TEST_F(Load, LoopLineIsClosedAndBothWaysRoundGetTheirDirections) {
  json::object record =
      recordOf(load(config(), "環状線", code("LP"), day("20201017"), std::string("環A"), std::string("環D")));
  const json::array& stations = record.at("stations").as_array();
  // Four stations come from the page, and load adds a fifth to close the loop.
  ASSERT_EQ(stations.size(), 5u);
  // The added station points back to index 0 under the name 環A(2) and has no url. The delimiter x
  // is needed because the JSON text contains a closing parenthesis followed by a quotation mark,
  // which would end a plain raw string.
  EXPECT_EQ(json::serialize(stations[4]), R"x({"name":"環A(2)","loopStationIndex":0})x");

  const json::object& dia = record.at("trains").at("20201017改正").as_object();
  const json::value& clockwise = dia.at("201:環A-環A:0");
  EXPECT_THAT(column(clockwise, "name"), ElementsAre("環A", "環B", "環C", "環D", "環A(2)"));
  // DN follows rising station indexes: train 201 runs from 0 to 4 and ends on the added 環A(2).
  EXPECT_THAT(column(clockwise, "direction"), Each("DN"));
  const json::value& anticlockwise = dia.at("202:環A-環A:0");
  // Train 202 starts on the added station and runs from index 4 down to 0, hence UP; without 環A(2)
  // its first step, 環A to 環D, would run from index 0 up to 3.
  EXPECT_THAT(column(anticlockwise, "name"), ElementsAre("環A(2)", "環D", "環C", "環B", "環A"));
  EXPECT_THAT(column(anticlockwise, "direction"), Each("UP"));
  using kestrune::progress::StageId;
  // The added station costs no page, so siteStations announces 4, not 5.
  EXPECT_THAT(reports.stages(),
              ElementsAre(Pair(StageId::siteLine, 1), Pair(StageId::siteStations, 4), Pair(StageId::siteTrains, 2),
                          Pair(StageId::siteLoop, std::nullopt), Pair(StageId::siteDirections, std::nullopt)));
}

TEST_F(Load, BadLoopSettingsFailRightAfterTheLinePage) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"環Z", "環D"}, {"環A", "環Z"}, {"環A", std::nullopt}};
  for (const auto& [station, pos] : cases) {
    EXPECT_THROW(load(config(), "環状線", code("LP"), day("20201017"), station, pos), Error);
  }
  const auto hits = site.hits();
  // The names can be checked only against the stations of the line page, so each of the three runs
  // makes that one request and stops.
  ASSERT_EQ(hits.size(), 3u);
  for (const auto& hit : hits) EXPECT_EQ(hit.target, "/timetable/railway/line/LP");
}

TEST_F(Load, DateAndCodeAreCheckedBeforeAnyRequest) {
  // SiteCode and SiteDate throw while load's arguments are being built, so load itself is never
  // entered and no request goes out.
  for (auto [id, date] :
       {std::pair{"L1", "2020101"}, {"L1", "2020-10-17"}, {"L1", "20201017&x=1"}, {"L1/x", "20201017"}})
    EXPECT_THROW(
        load(config(), "テスト線", SiteCode(id, "lineId"), SiteDate(date, "inputDate"), std::nullopt, std::nullopt),
        Error)
        << id << " " << date;
  EXPECT_TRUE(site.hits().empty());
}

// A list asked while a conversion pauses waits for the conversion's request: the site sees one
// clock, whichever operations fetch.
TEST(LoadConcurrency, ALineListWhileAConversionPausesWaitsForItsTurn) {
  // The pause callback runs on whichever thread is fetching; this id lets it tell the conversion
  // from the list.
  std::atomic<std::thread::id> converter{};
  std::atomic<int> converterPauses{0};
  std::promise<void> paused;
  // The conversion's third pause (before the second station page) lasts long enough for the list
  // to be asked meanwhile.
  kestrune::testing::SiteRig rig([&](double) {
    if (std::this_thread::get_id() != converter.load()) return;
    // The counter equals 3 once, which matters because a promise can be set only once. Pause 1
    // comes before the line page, 2 before the first station page and 3 before that of s2.
    if (++converterPauses == 3) {
      paused.set_value();
      // A real sleep holds the conversion inside its pause while the main thread, woken by the
      // promise, asks for the list.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  const SiteConfig config = rig.config();

  // The task uses rig and config by reference. A future from std::async waits for its task when
  // destroyed, and this one is declared after them and so destroyed first; they outlive the task.
  std::future<model::TrainData> conversion = std::async(std::launch::async, [&] {
    // Set before load, so that the conversion's first pause is already counted.
    converter = std::this_thread::get_id();
    return load(config, "テスト線", code("L1"), day("20201017"), std::nullopt, std::nullopt);
  });
  paused.get_future().wait();
  const std::vector<CodeAndText> lines = getLineList(config, code("A1"));
  json::object record = recordOf(conversion.get());

  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(record.at("trains").at("20201017改正").as_object().size(), 4u);
  EXPECT_EQ(rig.sleeps.pauses().size(), 11u);  // ten pages of the conversion and one of the list
  const auto hits = rig.site.hits();
  ASSERT_EQ(hits.size(), 12u);
  // Gives the index of the first request whose address contains the part, or the number of
  // requests if there is none.
  auto position = [&](const std::string& part) {
    for (size_t i = 0; i < hits.size(); ++i)
      if (hits[i].target.find(part) != std::string::npos) return i;
    return hits.size();
  };
  // Had the list gone ahead during the third pause, the area page would stand before s2, the page
  // that pause was for.
  EXPECT_GT(position("/area/A1"), position("/station/s2")) << "the list fetched during the conversion's pause";
}
