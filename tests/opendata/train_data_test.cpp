// The train data builder on the fixture railways, loop-station names, short names and colours.
#include "sources/opendata/train_data.h"
#include "model/json_form.h"
#include "support/expect_error.h"
#include "support/json_keys.h"
#include "support/temp_folder.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::keys;
using kestrune::testing::kTestKey;
using kestrune::testing::recordOf;
namespace bj = boost::json;

namespace {

class BuilderTest : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override { serve(); }
};

std::vector<std::string> stopNames(const bj::value& train) {
  std::vector<std::string> names;
  for (const auto& s : train.at("timetable").as_array()) names.emplace_back(s.at("name").as_string());
  return names;
}

TEST_F(BuilderTest, MainLineWithThroughServicesCalendarsAndIssueDates) {
  bj::object record = recordOf(createTrainData("odpt.Railway:TestRail.Main", *ep));

  EXPECT_EQ(keys(record), (std::vector<std::string>{"railwayData", "stations", "trains", "types"}));
  EXPECT_EQ(bj::serialize(record.at("railwayData")),
            R"({"name":"テスト鉄道本線","ascendingDirectionName":"東浜方面","descendingDirectionName":"青山方面",)"
            R"("version":"2026-03-10","created":"2026-03-14"})");
  EXPECT_EQ(bj::serialize(record.at("stations")),
            R"([{"name":"青山"},{"name":"坂下"},{"name":"中町"},{"name":"東浜"}])");

  // Two calendars with trains (Saturday and Holiday have none), two issue dates on weekdays.
  const auto& trains = record.at("trains").as_object();
  EXPECT_EQ(keys(trains), (std::vector<std::string>{"平日_2026-03-14", "平日_2026-04-01", "土休日_2026-03-14"}));
  const auto& weekday = trains.at("平日_2026-03-14").as_object();
  // The second version of train 301 replaces the first at the first one's place.
  EXPECT_EQ(keys(weekday), (std::vector<std::string>{"TestRail.Main.101.Weekday", "TestRail.Main.99.Weekday",
                                                     "TestRail.Main.301.Weekday"}));
  EXPECT_EQ(weekday.at("TestRail.Main.301.Weekday").at("number").as_string(), "301B");
  EXPECT_EQ(keys(trains.at("平日_2026-04-01").as_object()), std::vector<std::string>{"TestRail.Main.201.Weekday"});

  // Train 101 comes from the branch line (its predecessor on the main line itself is skipped),
  // joins at 青山 (same station key: one stop, arrival from the branch, departure from the main
  // line) and runs on to the coast line from another station (two stops).
  bj::value expected101 = bj::parse(R"({
    "issued": "2026-03-14", "number": "101", "origin": "青山", "destination": "岬", "via": "海岸線",
    "type": "快速", "name": ["はまかぜ", 0], "distance": 0, "owner": "テスト鉄道", "fareType": false, "note": [],
    "timetable": [
      {"name": "丘", "direction": "DN", "arr": null, "dep": "06:00", "platform": null, "number": "B101", "type": null, "destination": "青山", "note": []},
      {"name": "青山", "direction": "DN", "arr": "06:10", "dep": "06:12", "platform": "1", "number": "B101", "type": null, "destination": "青山", "note": []},
      {"name": "坂下", "direction": "DN", "arr": null, "dep": "06:15", "platform": null, "number": "101", "type": "快速", "destination": "岬", "note": []},
      {"name": "中町", "direction": "DN", "arr": null, "dep": "06:18", "platform": "2", "number": "101", "type": "快速", "destination": "岬", "note": []},
      {"name": "東浜", "direction": "DN", "arr": "06:22", "dep": null, "platform": "3番線", "number": "101", "type": "快速", "destination": "岬", "note": []},
      {"name": "港", "direction": "DN", "arr": null, "dep": "06:30", "platform": null, "number": "C101", "type": "特別快速", "destination": "岬", "note": []},
      {"name": "岬", "direction": "DN", "arr": "06:40", "dep": null, "platform": null, "number": "C101", "type": "特別快速", "destination": "岬", "note": []}
    ]})");
  EXPECT_EQ(bj::serialize(weekday.at("TestRail.Main.101.Weekday")), bj::serialize(expected101));

  // Train 99's successor is on the built railway: no later part. Descending: "UP".
  const auto& t99 = weekday.at("TestRail.Main.99.Weekday");
  EXPECT_EQ(stopNames(t99), (std::vector<std::string>{"東浜", "中町", "坂下", "青山"}));
  EXPECT_EQ(t99.at("timetable").at(0).at("direction").as_string(), "UP");
  EXPECT_EQ(bj::serialize(t99.at("via")), "null");
  EXPECT_EQ(bj::serialize(t99.at("name")), "[null,0]");

  const auto& t201 = trains.at("平日_2026-04-01").at("TestRail.Main.201.Weekday");
  EXPECT_EQ(t201.at("via").as_string(), "坂下");
  EXPECT_EQ(bj::serialize(t201.at("note")), R"(["中町止まり"])");
  EXPECT_EQ(bj::serialize(t201.at("timetable").at(1).at("note")), R"(["後ろ2両は締切"])");

  // Types: every non-null type of trains and stops, with short names and colours.
  const auto& types = record.at("types").as_object();
  const auto typeNames = keys(types);
  EXPECT_EQ(std::set<std::string>(typeNames.begin(), typeNames.end()),
            (std::set<std::string>{"快速", "特別快速", "各駅停車"}));
  EXPECT_EQ(types.at("特別快速").at("short").as_string(), "特快");
  EXPECT_EQ(types.at("各駅停車").at("short").as_string(), "各停");
  for (const auto& t : types) EXPECT_EQ(t.value().at("colorCode").as_string().size(), 7u);

  // Requests: Railway by operator, Operator list, RailDirection list, TrainTimetable for each of
  // the four calendars, Station by railway for the main line, the coast line and the branch,
  // Railway by the other operator (via), TrainType list, and for each of the two through parts
  // its owl:sameAs query and its railway-and-calendar group: 16.
  EXPECT_EQ(service->requestCount(), 16u);
  EXPECT_EQ(reportsOf("fetched").size(), 16u);
  EXPECT_EQ(reportsOf("setLength").size(), 16u);
  std::vector<std::string> messages;
  for (const auto& r : reportsOf("message")) messages.push_back(r.text);
  EXPECT_EQ(messages, (std::vector<std::string>{R"(["(1) 路線情報生成中"])", R"(["(2) 駅情報生成中"])",
                                                R"(["(3) 列車情報生成中"])", R"(["(4) 環状線設定中"])",
                                                R"(["(5) 種別取得中"])"}));
  for (const auto& r : reportsOf("fetched")) EXPECT_EQ(r.text.find(kTestKey), std::string::npos);

  // A second build within the cache lifetime costs only the four calendar queries.
  service->clear();
  createTrainData("odpt.Railway:TestRail.Main", *ep);
  EXPECT_EQ(service->requestCount(), 4u);
}

TEST_F(BuilderTest, LoopLineStationsAreToldApart) {
  const model::TrainData data = createTrainData("odpt.Railway:TestRail.Loop", *ep);
  bj::object record = recordOf(data);
  EXPECT_EQ(bj::serialize(record.at("stations")),
            R"x([{"name":"北口"},{"name":"南口"},{"name":"西口"},{"name":"北口(2)"}])x");
  const auto& dia = record.at("trains").at("平日_2026-03-14").as_object();
  EXPECT_EQ(stopNames(dia.at("TestRail.Loop.L1.Weekday")),
            (std::vector<std::string>{"北口", "南口", "西口", "北口(2)"}));
  EXPECT_EQ(stopNames(dia.at("TestRail.Loop.L2.Weekday")),
            (std::vector<std::string>{"北口(2)", "西口", "南口", "北口"}));
  // Each stop stands at its station, the renamed occurrence included.
  std::map<std::string, std::vector<std::uint32_t>> stationsOf;
  for (const auto& d : data.dias)
    for (const auto& train : d.trains)
      for (const auto& stop : train.timetable)
        stationsOf[std::string(data.text(train.key))].push_back(stop.station ? stop.station->value() : 99);
  EXPECT_EQ(stationsOf["TestRail.Loop.L1.Weekday"], (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(stationsOf["TestRail.Loop.L2.Weekday"], (std::vector<std::uint32_t>{3, 2, 1, 0}));
}

// The build's stages come in their order, announcing no fetches ahead; every request is announced
// as one more fetch of the stage it is made in, just before it is read.
TEST_F(BuilderTest, StagesComeInOrderAndEachRequestIsAnnouncedAsItIsMade) {
  createTrainData("odpt.Railway:TestRail.Main", *ep);
  using progress::StageId;
  std::vector<StageId> stages;
  int announced = 0, fetched = 0;
  bool pending = false;
  for (const auto& e : sink.events()) {
    if (const auto* s = std::get_if<progress::Stage>(&e)) {
      stages.push_back(s->id);
      EXPECT_FALSE(s->total) << progress::stageKey(s->id);
    } else if (const auto* more = std::get_if<progress::MoreFetches>(&e)) {
      EXPECT_EQ(more->count, 1);
      EXPECT_FALSE(pending) << "two announcements without a fetch";
      pending = true;
      ++announced;
    } else if (std::holds_alternative<progress::Fetched>(e)) {
      EXPECT_TRUE(pending) << "a fetch that was not announced";
      pending = false;
      ++fetched;
    }
  }
  EXPECT_EQ(stages, (std::vector<StageId>{StageId::odptRailway, StageId::odptStations, StageId::odptTrains,
                                          StageId::odptLoop, StageId::odptTypes}));
  EXPECT_GT(fetched, 3);
  EXPECT_EQ(announced, fetched);
}

TEST_F(BuilderTest, ErrorsEndTheBuild) {
  EXPECT_ERROR(createTrainData("odpt.Railway:TestRail.Nowhere", *ep), ErrorKind::service,
               "odpt.Railway:TestRail.Nowhereのデータが存在しません。");
  // The branch line's record has no station order.
  EXPECT_ERROR(createTrainData("odpt.Railway:OtherRail.Branch", *ep), ErrorKind::service,
               "odpt.Railway:OtherRail.Branch に odpt:stationOrder がありません");
}

// A train's issue date names its dia: a train without one, or with one that is no text, fails the
// build with a message that names it (train 99 is not the first, whose date the header takes).
TEST_F(BuilderTest, ATrainsIssueDateMustBeAText) {
  std::ifstream in(kestrune::testing::fixturePath("service.json"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const bj::object fixture = bj::parse(text.str()).as_object();
  const struct {
    const char* label;
    std::optional<bj::value> issued;  // none: the key is left out
    const char* message;
  } cases[] = {
      {"absent", std::nullopt, "odpt.TrainTimetable:TestRail.Main.99.Weekday に dct:issued がありません"},
      {"null", bj::value(nullptr), "odpt.TrainTimetable:TestRail.Main.99.Weekday に dct:issued がありません"},
      {"a number", bj::value(20260314),
       "odpt.TrainTimetable:TestRail.Main.99.Weekday の dct:issued がテキストではありません"},
      {"a list", bj::array{"2026-03-14"},
       "odpt.TrainTimetable:TestRail.Main.99.Weekday の dct:issued がテキストではありません"},
  };
  const kestrune::testing::TempFolder folder("kestrune-issue-date");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    bj::object data = fixture;
    for (auto& t : data.at("TrainTimetable").as_array()) {
      auto& timetable = t.as_object();
      if (timetable.at("owl:sameAs") != "odpt.TrainTimetable:TestRail.Main.99.Weekday") continue;
      if (c.issued)
        timetable["dct:issued"] = *c.issued;
      else
        timetable.erase("dct:issued");
    }
    const auto file = folder.path() / (std::string(c.label) + ".json");
    std::ofstream(file, std::ios::binary) << bj::serialize(data);
    serve(file.string());
    EXPECT_ERROR(createTrainData("odpt.Railway:TestRail.Main", *ep), ErrorKind::service, c.message);
  }
}

TEST_F(BuilderTest, RailwayWithoutTrainsGivesEmptyTrainsAndTypes) {
  bj::object record = recordOf(createTrainData("odpt.Railway:OtherRail.Quiet", *ep));
  // No calendar had trains: no version or created. A station title is taken in the first
  // preferred language that it has ("en" where there is no "ja").
  EXPECT_EQ(
      bj::serialize(record),
      R"({"railwayData":{"name":"他社線静線","ascendingDirectionName":"東浜方面","descendingDirectionName":"青山方面"},)"
      R"("stations":[{"name":"静"},{"name":"Calme"}],"trains":{},"types":{}})");
}

// Many railway records name no rail directions: the trains' timetables give them. The direction
// whose trains run in the station order ascends, whichever the service lists first.
class DirectionsFromTimetables : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override { serve(kestrune::testing::fixturePath("kappa_railways.json")); }
};

TEST_F(DirectionsFromTimetables, TheDirectionRunningInStationOrderAscends) {
  const bj::object record = recordOf(createTrainData("odpt.Railway:Kappa.Plain", *ep));
  EXPECT_EQ(bj::serialize(record.at("railwayData")),
            R"({"name":"河波鉄道平野線","ascendingDirectionName":"東行","descendingDirectionName":"西行",)"
            R"("version":"2026-04-01","created":"2026-04-01"})");
  std::vector<std::string> directions;
  for (const auto& dia : record.at("trains").as_object())
    for (const auto& train : dia.value().as_object()) {
      std::string d;
      for (const auto& stop : train.value().at("timetable").as_array()) d += stop.at("direction").as_string();
      directions.push_back(std::string(train.key()) + " " + d);
    }
  EXPECT_EQ(directions, (std::vector<std::string>{"Kappa.Plain.502.Weekday UPUPUP", "Kappa.Plain.501.Weekday DNDNDN",
                                                  "Kappa.Plain.504.Weekday UPUPUP", "Kappa.Plain.503.Weekday DNDNDN",
                                                  "Kappa.Plain.601.Holiday DNDNDN"}));
  EXPECT_EQ(stopNames(record.at("trains").at("平日_2026-04-01").at("Kappa.Plain.502.Weekday")),
            (std::vector<std::string>{"三郷", "二見", "一の宮"}));
}

// Asked for by direction (the weekday answer at the limit) before the directions are known, the
// parts still come ascending first.
TEST_F(DirectionsFromTimetables, PartsAtTheLimitComeAscendingFirst) {
  service->setAnswerLimit(3);
  opendata::Context limited = context();
  limited.answerLimit = 3;
  endpoint ep3(service->baseUrl(), kTestKey, limited);
  const bj::object record = recordOf(createTrainData("odpt.Railway:Kappa.Plain", ep3));
  EXPECT_EQ(keys(record.at("trains").at("平日_2026-04-01").as_object()),
            (std::vector<std::string>{"Kappa.Plain.501.Weekday", "Kappa.Plain.503.Weekday", "Kappa.Plain.502.Weekday",
                                      "Kappa.Plain.504.Weekday"}));
}

TEST_F(DirectionsFromTimetables, WithoutAnyTimetableTheBuildSaysSo) {
  EXPECT_ERROR(createTrainData("odpt.Railway:Kappa.Empty", *ep), ErrorKind::service,
               "休止線 (odpt.Railway:Kappa.Empty): この路線の列車時刻表はサービスにありません");
  // Every calendar was asked.
  size_t lists = 0;
  for (const auto& s : service->seen()) lists += s.dataType == "TrainTimetable";
  EXPECT_EQ(lists, 4u);
}

TEST(RenumberRepeatedStations, AnchorSearch) {
  struct Case {
    const char* label;
    std::vector<std::string> stations;
    std::vector<std::string> stops;
    std::vector<std::string> expected;
  } cases[] = {
      {"anchor nearer the end", {"X", "A", "B", "X"}, {"B", "X"}, {"B", "X(2)"}},
      {"anchor nearer the start", {"X", "A", "B", "X"}, {"X", "A"}, {"X", "A"}},
      {"equal distance gives the first", {"X", "A", "B", "C", "X"}, {"B", "X"}, {"B", "X"}},
      {"the stop before wins over the stop after", {"X", "A", "B", "C", "X"}, {"A", "X", "C"}, {"A", "X", "C"}},
      {"third occurrence", {"X", "A", "X", "B", "X"}, {"X", "B", "X"}, {"X(2)", "B", "X(2)"}},
      {"no anchor keeps the plain name", {"X", "A", "X"}, {"X", "Q"}, {"X", "Q"}},
      {"further anchors are searched",
       {"X", "A", "B", "X"},
       {"Q", "R", "X", "S", "T", "B"},
       {"Q", "R", "X(2)", "S", "T", "B"}},
  };
  // The record of `stations` and one train stopping at `stops`, read into the model.
  auto recordWith = [](const std::vector<std::string>& stations, const std::vector<std::string>& stops) {
    bj::array stationList;
    for (const auto& s : stations) stationList.push_back(bj::object{{"name", s}});
    bj::array timetable;
    for (const auto& s : stops) timetable.push_back(bj::object{{"name", s}});
    bj::object record{{"railwayData", bj::object{}},
                      {"stations", std::move(stationList)},
                      {"trains", bj::object{{"dia", bj::object{{"t", bj::object{{"timetable", timetable}}}}}}}};
    return model::read(json::writeRecord(record));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    model::TrainData data = recordWith(c.stations, c.stops);
    renumberRepeatedStations(data);
    EXPECT_EQ(stopNames(recordOf(data).at("trains").at("dia").at("t")), c.expected);
  }
  model::TrainData data = model::read(R"({"railwayData": {}, "stations": [{"name": "X"}, {"name": "X"}, )"
                                      R"({"name": null}, {"name": "X"}]})");
  renumberRepeatedStations(data);
  EXPECT_EQ(bj::serialize(recordOf(data).at("stations")),
            R"x([{"name":"X"},{"name":"X(2)"},{"name":null},{"name":"X(3)"}])x");
}

TEST(ShortTypeNames, Replacements) {
  const std::pair<const char*, const char*> cases[] = {
      {"普通", "普通"},       {"各駅停車", "各停"},         {"特別快速", "特快"},         {"中央特快", "中特"},
      {"ライナー", "ライナ"}, {"区間快速", "区快"},         {"エアポート快特", "エア快"}, {"通勤特急", "通特"},
      {"快速・急行", "快急"}, {"ホームライナー", "ホーム"},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(getShortTypeName(type), expected) << type;
}

double hueOf(const std::string& rgb) {
  double r = std::stoi(rgb.substr(0, 2), nullptr, 16), g = std::stoi(rgb.substr(2, 2), nullptr, 16),
         b = std::stoi(rgb.substr(4, 2), nullptr, 16);
  double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn, h;
  if (mx == r)
    h = std::fmod((g - b) / d + 6.0, 6.0);
  else if (mx == g)
    h = 2.0 + (b - r) / d;
  else
    h = 4.0 + (r - g) / d;
  return h / 6.0;
}

// The colours of a record are drawn from its railway and type names: the same data gives the same
// colours in every run and on every platform, other data others.
TEST(TypeColours, DrawnFromTheRailwayAndItsTypeNames) {
  auto draw = [](const std::string& railway, const std::vector<std::string>& names) {
    std::mt19937 rng = colourRandom(railway, names);
    return makeColours(names.size(), rng);
  };
  const std::vector<std::string> names{"快速", "各駅停車", "特別快速"};
  const auto main = draw("odpt.Railway:TestRail.Main", names);
  EXPECT_EQ(main, draw("odpt.Railway:TestRail.Main", names));
  EXPECT_EQ(main, (std::vector<std::string>{"0085cc", "cc0085", "85cc00"}));
  EXPECT_NE(main, draw("odpt.Railway:TestRail.Loop", names));
  EXPECT_NE(draw("R", {"AB", "C"}), draw("R", {"A", "BC"}));  // the texts do not run together
}

TEST(TypeColours, HuesAreEvenlySpaced) {
  const std::pair<double, const char*> hues[] = {
      {0.0, "cc0000"}, {1.0 / 3.0, "00cc00"}, {2.0 / 3.0, "0000cc"}, {1.0 / 12.0, "cc6600"}, {1.0, "cc0000"}};
  for (const auto& [h, rgb] : hues) EXPECT_EQ(colourOfHue(h), rgb) << h;

  for (unsigned n : {1u, 4u, 7u}) {
    std::mt19937 rng(n);
    auto colours = makeColours(n, rng);
    ASSERT_EQ(colours.size(), n);
    std::vector<double> h;
    for (const auto& c : colours) {
      EXPECT_NE(c.find("cc"), std::string::npos) << c;
      EXPECT_NE(c.find("00"), std::string::npos) << c;
      h.push_back(hueOf(c));
    }
    std::sort(h.begin(), h.end());
    EXPECT_LT(h.front(), 1.0 / static_cast<double>(n) + 0.003);
    for (size_t i = 1; i < n; ++i) EXPECT_NEAR(h[i] - h[i - 1], 1.0 / static_cast<double>(n), 0.003);
  }
  std::mt19937 none;
  EXPECT_TRUE(makeColours(0, none).empty());
}

}  // namespace
