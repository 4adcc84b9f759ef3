// The train data builder on a through-service railway whose linked timetables, other operators'
// stations and some other referenced entities are not published at the endpoint, in the shapes
// the service answers with (station and timetable lists, "dc:title" beside the title maps, stops
// with only a departure time but the last).
#include "sources/opendata/train_data.h"

#include "support/expect_error.h"
#include "support/temp_folder.h"
#include "test_support.h"
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::recordOf;
namespace bj = boost::json;

namespace {

const char* const kRailway = "odpt.Railway:Hokuen.Chuo";

const char* const kMissingTimetables =
    "次の列車時刻表のデータが存在しないため、直通運転をその手前で打ち切りました: "
    "odpt.TrainTimetable:Kogen.Kogen.2101M.Weekday、odpt.TrainTimetable:Hokuen.Yama.1102M.Weekday、"
    "odpt.TrainTimetable:Minamiyama.Kaido.K1102.Weekday、odpt.TrainTimetable:Kogen.Kogen.2104M.Weekday、"
    "odpt.TrainTimetable:Kogen.Kogen.2101M.SaturdayHoliday";
const char* const kNamedFromIds =
    "次のデータが存在しないため、ID の末尾を名前にしました: Oki (odpt.Station:Minamiyama.Kaido.Oki)、"
    "Kosui (odpt.Station:Kogen.Kogen.Kosui)、Kogen (odpt.Railway:Kogen.Kogen)、Hokuen (odpt.TrainOwner:Hokuen)、"
    "SemiExpress (odpt.TrainType:Minamiyama.SemiExpress)";

// Railway by operator, Operator and RailDirection lists, four calendar lists; Station by railway
// for the two other operators' railways met first (a station absent from a whole answer is
// absent: no fallback), the line itself and the linked line; the TrainType list and the fallback
// of an absent type; the owner's query by id (its fallback is the same query); Railway by the
// absent operator and its fallback; for each of the two linked parts that exist its query by id
// and its railway-and-calendar group. Of the five missing timetables, the first of each of the
// two groups not fetched yet costs its query by id and its group; the other three, whose groups
// came back whole, cost nothing.
constexpr size_t kRequests = 24;

std::string textOf(const bj::value& v) { return v.is_null() ? "-" : std::string(v.as_string()); }

// One line per stop: name arr dep platform number type destination.
std::vector<std::string> stopLines(const bj::value& train) {
  std::vector<std::string> lines;
  for (const auto& s : train.at("timetable").as_array()) {
    std::string line;
    for (const char* key : {"name", "arr", "dep", "platform", "number", "type", "destination"})
      line += (line.empty() ? "" : " ") + textOf(s.at(key));
    EXPECT_EQ(s.at("direction"), train.at("timetable").at(0).at("direction"));
    lines.push_back(line);
  }
  return lines;
}

// origin / destination / via / type / owner / name.
std::string headLine(const bj::value& train) {
  return textOf(train.at("origin")) + " / " + textOf(train.at("destination")) + " / " + textOf(train.at("via")) +
         " / " + textOf(train.at("type")) + " / " + textOf(train.at("owner")) + " / " + textOf(train.at("name").at(0));
}

class ThroughServiceTest : public kestrune::testing::OdptTest {
 protected:
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& r : reportsOf("message")) out.push_back(std::string(bj::parse(r.text).at(0).as_string()));
    return out;
  }
};

TEST_F(ThroughServiceTest, AbsentStationsAreNamedFromIdsAndMissingTimetablesEndTheChain) {
  serve(kestrune::testing::fixturePath("through_service.json"));
  bj::object record = recordOf(createTrainData(kRailway, *ep));

  EXPECT_EQ(bj::serialize(record.at("railwayData")),
            R"({"name":"北園鉄道中央線","ascendingDirectionName":"下り","descendingDirectionName":"上り",)"
            R"("version":"2026-03-12","created":"2026-03-14"})");
  EXPECT_EQ(bj::serialize(record.at("stations")),
            R"([{"name":"市場"},{"name":"本町"},{"name":"川端"},{"name":"高台"}])");

  const auto& weekday = record.at("trains").at("平日_2026-03-14");
  // Comes from another operator's line, whose first station is not published (Oki), joins at
  // 市場 (arrival from that part, departure from the line), and runs on to the linked line; the
  // part after that is missing, so the train ends at 峠 while its destination (Kosui, another
  // operator's station that is not published) stays as given.
  const auto& t1101 = weekday.at("Hokuen.Chuo.1101M.Weekday");
  EXPECT_EQ(headLine(t1101), "Oki / Kosui / 山線・Kogen / 快速 / Hokuen / みずうみ");
  EXPECT_EQ(stopLines(t1101), (std::vector<std::string>{
                                  "Oki - 05:31 - K1101 SemiExpress Kosui",
                                  "原 - 05:40 - K1101 SemiExpress Kosui",
                                  "市場 05:55 06:00 4 K1101 SemiExpress Kosui",
                                  "本町 - 06:04 - 1101M 快速 Kosui",
                                  "川端 06:07 06:08 - 1101M 快速 Kosui",
                                  "高台 06:12 06:15 - 1101M 快速 Kosui",
                                  "沢 - 06:22 - 1101M 快速 Kosui",
                                  "峠 06:30 - - 1101M 快速 Kosui",
                              }));
  // Both of its linked timetables are missing (one on a published railway): its own part only.
  const auto& t1102 = weekday.at("Hokuen.Chuo.1102M.Weekday");
  EXPECT_EQ(headLine(t1102), "峠 / 港町 / - / 普通 / Hokuen / -");
  EXPECT_EQ(stopLines(t1102),
            (std::vector<std::string>{"高台 - 07:00 - 1102M 普通 港町", "川端 - 07:04 - 1102M 普通 港町",
                                      "本町 - 07:07 - 1102M 普通 港町", "市場 07:11 - 1 1102M 普通 港町"}));
  EXPECT_EQ(stopLines(weekday.at("Hokuen.Chuo.1104M.Weekday")).size(), 3u);
  EXPECT_EQ(headLine(weekday.at("Hokuen.Chuo.1104M.Weekday")), "Kosui / 市場 / - / 快速 / Hokuen / -");
  // No train type: null in the record, and the empty type name gets an entry.
  const auto& t1103 = weekday.at("Hokuen.Chuo.1103M.Weekday");
  EXPECT_TRUE(t1103.at("type").is_null());
  EXPECT_EQ(stopLines(t1103).front(), "市場 - 06:30 - 1103M - 高台");

  // A train with two names and two destinations.
  const auto& holiday = record.at("trains").at("土休日_2026-03-14").at("Hokuen.Chuo.1101M.SaturdayHoliday");
  EXPECT_EQ(headLine(holiday), "市場 / Kosui・峠 / - / 快速 / Hokuen / みずうみ・Yamanami");

  std::vector<std::string> typeNames;
  for (const auto& t : record.at("types").as_object()) typeNames.emplace_back(t.key());
  EXPECT_EQ(typeNames, (std::vector<std::string>{"快速", "SemiExpress", "普通", ""}));
  EXPECT_EQ(record.at("types").at("").at("short").as_string(), "");

  // One message for the missing timetables, one for the entities named from their ids, each
  // naming every one once, after the trains are made.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"(1) 路線情報生成中", "(2) 駅情報生成中", "(3) 列車情報生成中",
                                      kMissingTimetables, kNamedFromIds, "(4) 環状線設定中", "(5) 種別取得中"}));
  // No query is sent twice.
  EXPECT_EQ(service->requestCount(), kRequests);
  std::set<std::string> targets;
  for (const auto& seen : service->seen()) EXPECT_TRUE(targets.insert(seen.target).second) << seen.target;

  // A second build within the lifetime asks only for the four calendar lists, and tells the
  // same.
  service->clear();
  sink.clear();
  EXPECT_EQ(bj::serialize(recordOf(createTrainData(kRailway, *ep)).at("trains")), bj::serialize(record.at("trains")));
  EXPECT_EQ(service->requestCount(), 4u);
  EXPECT_EQ(messages().at(3), kMissingTimetables);
  EXPECT_EQ(messages().at(4), kNamedFromIds);
}

TEST_F(ThroughServiceTest, RequestsDoNotGrowWithTrainsThatMeetTheSameAbsentEntities) {
  // The fixture with 40 more trains that start at the absent station, end at the absent station
  // of a published railway, carry the absent type and owner, and run on into timetables of
  // another operator's railway that the endpoint lacks, each its own.
  std::ifstream in(kestrune::testing::fixturePath("through_service.json"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  bj::object data = bj::parse(text.str()).as_object();
  auto& timetables = data.at("TrainTimetable").as_array();
  bj::object pattern = timetables.at(3).as_object();  // 1104M, three stops up the line
  for (int i = 0; i < 40; ++i) {
    bj::object t = pattern;
    const std::string number = std::to_string(1200 + i) + "M";
    t["owl:sameAs"] = "odpt.TrainTimetable:Hokuen.Chuo." + number + ".Weekday";
    t["odpt:trainNumber"] = number;
    t["odpt:trainType"] = "odpt.TrainType:Minamiyama.SemiExpress";
    t["odpt:originStation"] = bj::array{"odpt.Station:Kogen.Kogen.Kosui"};
    t["odpt:destinationStation"] = bj::array{"odpt.Station:Minamiyama.Kaido.Oki"};
    t.erase("odpt:previousTrainTimetable");
    t["odpt:nextTrainTimetable"] =
        bj::array{"odpt.TrainTimetable:Kogen.Kogen." + std::to_string(9000 + i) + "M.Weekday"};
    timetables.push_back(std::move(t));
  }
  const kestrune::testing::TempFolder folder("kestrune-through-service");
  const auto file = folder.path() / "service.json";
  std::ofstream(file, std::ios::binary) << bj::serialize(data);
  serve(file.string());

  bj::object record = recordOf(createTrainData(kRailway, *ep));
  const auto& weekday = record.at("trains").at("平日_2026-03-14").as_object();
  EXPECT_EQ(weekday.size(), 44u);
  EXPECT_EQ(headLine(weekday.at("Hokuen.Chuo.1239M.Weekday")), "Kosui / Oki / - / SemiExpress / Hokuen / -");
  // Once the group (Kogen.Kogen, Weekday) is fetched, the absent timetables cost no request.
  EXPECT_EQ(service->requestCount(), kRequests);
  size_t byId = 0;
  for (const auto& seen : service->seen())
    byId += seen.params.size() == 1 && seen.params[0].first == "owl:sameAs" &&
            seen.params[0].second.find("Kogen.Kogen.9") != std::string::npos;
  EXPECT_EQ(byId, 0u);
  EXPECT_THAT(messages().at(3), ::testing::HasSubstr("odpt.TrainTimetable:Kogen.Kogen.9039M.Weekday"));
  EXPECT_EQ(messages().at(4), kNamedFromIds);
}

TEST_F(ThroughServiceTest, BrokenStationsOfTheRailwayItselfEndTheBuild) {
  serve(kestrune::testing::fixturePath("through_service.json"));
  const struct {
    const char* railway;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      // A station of the line with a title in no preferred language.
      {"odpt.Railway:Hokuen.Untitled", ErrorKind::service,
       "odpt.Railway:Hokuen.Untitled の駅 odpt.Station:Hokuen.Untitled.Nanashi に優先する言語の駅名 "
       "(odpt:stationTitle) がありません"},
      // A station of the line that is not published, where a train stops.
      {"odpt.Railway:Hokuen.Unlisted", ErrorKind::service,
       "odpt.Station:Hokuen.Unlisted.Kietaのデータが存在しません。"},
  };
  for (const auto& c : cases) EXPECT_ERROR(createTrainData(c.railway, *ep), c.kind, c.message) << c.railway;
}

}  // namespace
