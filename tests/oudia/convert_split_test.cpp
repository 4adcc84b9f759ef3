// Type list, stop-type fill-in and the splitting of record trains into OuDia trains.
#include "common/error.h"
#include "export/oudia/station_table.h"
#include "export/oudia/train_split.h"

#include "convert_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::oudia {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A slot as "stopType arr/dep $platform" (times left out when both are absent).
std::string slotText(const Slot& s) {
  std::string t = std::to_string(s.stopType);
  if (s.arr || s.dep) t += " " + (s.arr ? std::string(*s.arr) : "") + "/" + (s.dep ? std::string(*s.dep) : "");
  t += " $" + (s.platformIndex ? std::to_string(*s.platformIndex) : std::string("-"));
  return t;
}
std::vector<std::string> slots(const OudTrain& t) {
  std::vector<std::string> out;
  for (const Slot& s : t.timetable) out.push_back(slotText(s));
  return out;
}

struct Split {
  StationTable table;
  TypeList types;
  std::vector<DiaTrains> dias;
};

Split runSplit(const json::array& stations, json::object& trains, const json::object& types, bool separate = true) {
  Split s;
  s.table = buildStationTable(stations, trains);
  s.types = buildTypeList(types);
  s.dias = splitTrains(trains, s.table, s.types, separate);
  return s;
}

TEST(TypeList, SortedByTypeOrderWithColoursAndBoldFlags) {
  const json::object types{{"快速", json::object{{"short", "快"}, {"colorCode", "#FF8000"}}},
                           {"普通", json::object{{"short", "普"}, {"colorCode", "#0080C0"}}},
                           {"回送", json::object{{"short", "回"}, {"colorCode", "#808080"}}},
                           {"各停", json::object{{"short", "各"}, {"colorCode", "#F80"}}}};
  const TypeList list = buildTypeList(types);
  ASSERT_EQ(list.types.size(), 4u);
  const char* names[] = {"各停", "普通", "快速", "回送"};
  const char* colors[] = {"000064FF", "00C06c00", "000059FF", "00808080"};
  const char* bold[] = {"0", "0", "1", "1"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.types[i].name, names[i]);
    EXPECT_EQ(list.types[i].color, colors[i]);
    EXPECT_EQ(list.types[i].bold, bold[i]);
    EXPECT_EQ(list.index.at(names[i]), i);
  }
  EXPECT_EQ(list.types[2].shortName, "快");
}

TEST(TypeList, RejectsEntriesWithoutTextShortOrColour) {
  EXPECT_THROW(buildTypeList(json::object{{"快速", json::object{{"colorCode", "#FFFFFF"}}}}), Error);
  EXPECT_THROW(buildTypeList(json::object{{"快速", json::object{{"short", 1}, {"colorCode", "#FFFFFF"}}}}), Error);
  EXPECT_THROW(buildTypeList(json::object{{"快速", json::object{{"short", "快"}, {"colorCode", "#GG0000"}}}}), Error);
  EXPECT_THROW(buildTypeList(json::object{{"快速", "快"}}), Error);
}

TEST(FillStopTypes, GapsTakeThePreviousTypeLeadingGapsTheFirst) {
  struct Case {
    std::vector<const char*> in;
    std::vector<std::string> out;
  } cases[] = {
      {{nullptr, "快速", nullptr, "普通", nullptr}, {"快速", "快速", "快速", "普通", "普通"}},
      {{nullptr, nullptr}, {"", ""}},
      {{"急行"}, {"急行"}},
  };
  for (const Case& c : cases) {
    json::array tt;
    for (const char* t : c.in) tt.push_back(testing::stop("A", "DN", "", "", "", t));
    const json::array before = tt;
    std::vector<const json::string*> types;
    fillStopTypes(tt, {}, types);
    std::vector<std::string> got;
    for (const json::string* t : types) got.emplace_back(*t);
    EXPECT_EQ(got, c.out);
    EXPECT_EQ(tt, before);  // the record is only read
  }
}

TEST(Split, TypeChangeCutsOnlyWhenAsked) {
  for (bool separate : {true, false}) {
    SCOPED_TRACE(separate);
    json::object trains =
        oneDia({train("1", {stop("A", "DN", "", "06:00", "", "快速"), stop("B", "DN", "06:05", "06:06", "", "普通"),
                            stop("C", "DN", "06:10", "", "", nullptr)})});
    const Split s = runSplit(stationList({"A", "B", "C"}), trains, typeTable({"普通", "快速"}), separate);
    const std::vector<OudTrain>& down = s.dias[0].down;
    if (separate) {
      ASSERT_EQ(down.size(), 2u);
      EXPECT_EQ(down[0].typeIndex, 1);  // 快速
      EXPECT_THAT(slots(down[0]), ElementsAre("1 /06:00 $0", "1 06:05/06:06 $0", "0 $0"));
      EXPECT_EQ(down[1].typeIndex, 0);  // 普通
      EXPECT_THAT(slots(down[1]), ElementsAre("0 $0", "1 06:05/06:06 $0", "1 06:10/ $0"));
      EXPECT_EQ(down[0].destinationOperation.key, "Operation1A");
      EXPECT_EQ(down[1].originOperation.key, "Operation1B");
    } else {
      ASSERT_EQ(down.size(), 1u);
      EXPECT_EQ(down[0].typeIndex, 1);
      EXPECT_THAT(slots(down[0]), ElementsAre("1 /06:00 $0", "1 06:05/06:06 $0", "1 06:10/ $0"));
    }
    // The split only reads the record; the conversion writes the filled-in types back afterwards.
    EXPECT_TRUE(trains.at("平日").at("1").at("timetable").at(2).at("type").is_null());
  }
}

TEST(Split, TurnAroundGivesADownAndAnUpTrainSharingTheTurningStation) {
  json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "UP", "06:10", "06:20"),
                   stop("B", "UP", "06:25", "06:26"), stop("A", "UP", "06:30", "")})});
  const Split s = runSplit(stationList({"A", "B", "C"}), trains, typeTable({"普通"}));
  ASSERT_EQ(s.dias[0].down.size(), 1u);
  ASSERT_EQ(s.dias[0].up.size(), 1u);
  const OudTrain& dn = s.dias[0].down[0];
  const OudTrain& up = s.dias[0].up[0];
  // A and B have the tracks UP (0) and DN (1); C only saw UP stops.
  EXPECT_THAT(slots(dn), ElementsAre("1 /06:00 $1", "1 06:05/06:06 $1", "1 06:10/06:20 $0"));
  EXPECT_THAT(slots(up), ElementsAre("1 06:30/ $0", "1 06:25/06:26 $0", "1 06:10/06:20 $0"));
  EXPECT_EQ(dn.originOperation.key, "Operation0B");
  EXPECT_EQ(dn.destinationOperation.key, "Operation2A");
  EXPECT_EQ(up.originOperation.key, "Operation0B");
  EXPECT_EQ(up.destinationOperation.key, "Operation2A");
}

TEST(Split, SecondVisitCutsOnlyAfterAFullFirstVisit) {
  // A loop: A B C A B. The first visit of A has a departure only, so the second overwrites it;
  // B's first visit has both times, so the train is cut before the second B.
  json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "DN", "06:10", "06:11"),
                   stop("A", "DN", "06:20", "06:21"), stop("B", "DN", "06:25", "")})});
  const Split s = runSplit(stationList({"A", "B", "C"}), trains, typeTable({"普通"}));
  const std::vector<OudTrain>& down = s.dias[0].down;
  ASSERT_EQ(down.size(), 2u);
  EXPECT_THAT(slots(down[0]), ElementsAre("1 06:20/06:21 $0", "1 06:05/06:06 $0", "1 06:10/06:11 $0"));
  EXPECT_THAT(slots(down[1]), ElementsAre("0 $0", "1 06:25/ $0", "0 $0"));
}

TEST(Split, StopWithoutPlatformKeepsTheSlotsTrack) {
  // A's tracks: DN (main, two stops) and 2. The loop train's first visit at A names track 2; its
  // second visit names none and keeps 2 rather than falling back to the main track.
  json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00", "2"), stop("B", "DN", "06:05", "06:06"), stop("A", "DN", "06:20", "")}),
       train("2", {stop("A", "DN", "", "07:00"), stop("B", "DN", "07:05", "")}),
       train("3", {stop("A", "DN", "", "08:00"), stop("B", "DN", "08:05", "")})});
  const Split s = runSplit(stationList({"A", "B"}), trains, typeTable({"普通"}));
  EXPECT_EQ(s.table.stations[0].downMain, 0);
  EXPECT_THAT(slots(s.dias[0].down[0]), ElementsAre("1 06:20/ $1", "1 06:05/06:06 $0"));
  EXPECT_THAT(slots(s.dias[0].down[1]), ElementsAre("1 /07:00 $0", "1 07:05/ $0"));
}

TEST(Split, PassingStationsAndStopTypes) {
  json::object trains = oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "", ""),
                                            stop("C", "DN", "", "06:10"), stop("D", "DN", "06:20", "")})});
  trains["平日"].as_object()["1"].as_object()["timetable"].as_array()[2].as_object()["stopType"] = 3;
  const Split s = runSplit(stationList({"S", "A", "B", "C", "D", "E"}), trains, typeTable({"普通"}));
  // S and E lie outside the run and have no tracks; B has no times and is passed.
  EXPECT_THAT(slots(s.dias[0].down[0]),
              ElementsAre("0 $-", "1 /06:00 $0", "2 $0", "3 /06:10 $0", "1 06:20/ $0", "0 $-"));
  EXPECT_EQ(s.dias[0].down[0].originOperation.key, "Operation1B");
  EXPECT_EQ(s.dias[0].down[0].destinationOperation.key, "Operation4A");
}

TEST(Split, OuterOriginAndTerminalOperations) {
  // DN train from X (05:30) entering at C, the third station; it leaves the line at D towards Z.
  // An UP train from Z enters at D and leaves at B towards W.
  json::object trains = oneDia({
      train("1", {stop("X", nullptr, "", "05:30"), stop("C", "DN", "05:45", "05:46"), stop("D", "DN", "", "05:50"),
                  stop("Z", nullptr, "06:10", "")}),
      train("2", {stop("Z", nullptr, "", "07:00"), stop("D", "UP", "", "07:20"), stop("C", "UP", "07:25", "07:26"),
                  stop("B", "UP", "07:30", "07:31"), stop("W", nullptr, "07:50", "")}),
      train("3", {stop("Xb", nullptr, "", "08:00"), stop("C", "DN", "", "08:10"), stop("D", "DN", "08:20", "")}),
  });
  const Split s = runSplit(stationList({"A", "B", "C", "D", "E"}), trains, typeTable({"普通"}));
  const OudTrain& dn = s.dias[0].down[0];
  EXPECT_EQ(dn.originOperation.key, "Operation2B");
  EXPECT_EQ(dn.originOperation.value, "4/0$530/545");
  EXPECT_EQ(dn.destinationOperation.key, "Operation3A");
  EXPECT_EQ(dn.destinationOperation.value, "4/0$550/610");
  // Arrival filled at the branch root from its departure (D's tracks: UP 0, DN 1).
  EXPECT_EQ(slotText(dn.timetable[3]), "1 05:50/05:50 $1");

  const OudTrain& up = s.dias[0].up[0];
  EXPECT_EQ(up.originOperation.key, "Operation1B");    // D is position 1 counted from E
  EXPECT_EQ(up.originOperation.value, "4/0$700/720");  // no arrival at D: its departure
  EXPECT_EQ(up.destinationOperation.key, "Operation3A");
  EXPECT_EQ(up.destinationOperation.value, "4/0$731/750");

  // C lists X and Xb: the third train comes from the second outer terminal; no time at the
  // branch root before its departure.
  const OudTrain& third = s.dias[0].down[1];
  EXPECT_EQ(third.originOperation.value, "4/1$800/810");
}

TEST(Split, DefaultOperationKeysCountInRunningOrder) {
  const json::array ten = stationList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  json::object trains = oneDia({
      train("D", {stop("0", "DN", "", "06:00"), stop("2", "DN", "06:05", "06:06"), stop("5", "DN", "06:10", "")}),
      train("U", {stop("5", "UP", "", "06:00"), stop("2", "UP", "06:05", "06:06"), stop("0", "UP", "06:10", "")}),
  });
  const Split s = runSplit(ten, trains, typeTable({"普通"}));
  const OudTrain& dn = s.dias[0].down[0];
  const OudTrain& up = s.dias[0].up[0];
  EXPECT_EQ(dn.originOperation.key, "Operation0B");
  EXPECT_EQ(dn.destinationOperation.key, "Operation5A");
  EXPECT_EQ(up.originOperation.key, "Operation4B");
  EXPECT_EQ(up.destinationOperation.key, "Operation9A");
  EXPECT_EQ(dn.originOperation.value, "5/$0");
  EXPECT_EQ(up.destinationOperation.value, "5/$0");
}

TEST(Split, PartWithoutTimesIsKeyedByItsWrittenSlots) {
  // The type change at C leaves a second part whose only stops (C, D) have no times.
  json::object trains =
      oneDia({train("1", {stop("A", "DN", "", "06:00", "", "快速"), stop("B", "DN", "06:05", "", "", "快速"),
                          stop("C", "DN", "", "", "", "普通"), stop("D", "DN", "", "", "", "普通")})});
  const Split s = runSplit(stationList({"A", "B", "C", "D", "E"}), trains, typeTable({"普通", "快速"}));
  ASSERT_EQ(s.dias[0].down.size(), 2u);
  const OudTrain& second = s.dias[0].down[1];
  EXPECT_THAT(slots(second), ElementsAre("0 $0", "0 $0", "1 $0", "1 $0", "0 $-"));
  EXPECT_EQ(second.originOperation.key, "Operation2B");
  EXPECT_EQ(second.destinationOperation.key, "Operation3A");
}

TEST(Split, TrainsKeepRecordOrderPerDiaAndDirection) {
  json::object trains;
  trains["平日"] = oneDia({train("2", {stop("B", "UP", "", "06:00"), stop("A", "UP", "06:05", "")}),
                           train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "")}),
                           train("3", {stop("A", "DN", "", "07:00"), stop("B", "DN", "07:05", "")})})["平日"];
  trains["休日"] = oneDia({train("9", {stop("X", nullptr, "", "06:00"), stop("Y", nullptr, "06:05", "")})})["平日"];
  const Split s = runSplit(stationList({"A", "B"}), trains, typeTable({"普通"}));
  ASSERT_EQ(s.dias.size(), 2u);
  EXPECT_EQ(s.dias[0].name, "平日");
  ASSERT_EQ(s.dias[0].down.size(), 2u);
  EXPECT_EQ(s.dias[0].down[0].source->at("number"), "1");
  EXPECT_EQ(s.dias[0].down[1].source->at("number"), "3");
  EXPECT_EQ(s.dias[0].up.size(), 1u);
  EXPECT_EQ(s.dias[1].name, "休日");  // a train never on the line gives no OuDia train
  EXPECT_TRUE(s.dias[1].down.empty() && s.dias[1].up.empty());
}

TEST(Split, RejectsBrokenTrainsNamingThePlace) {
  struct Case {
    const char* label;
    json::object train;
    json::object types;
    ErrorKind kind;
    std::vector<std::string> parts;
  };
  json::object badStopType = train("15M", {stop("A", "DN", "", "06:00")});
  badStopType["timetable"].as_array()[0].as_object()["stopType"] = "1";
  json::object noType = train("16M", {stop("A", "DN", "", "06:00")});
  json::object emptyTime = train("17M", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:10", "")});
  emptyTime["timetable"].as_array()[1].as_object()["dep"] = "";
  noType["timetable"].as_array()[0].as_object().erase("type");
  const Case cases[] = {
      {"type missing from types",
       train("11M", {stop("A", "DN", "", "06:00", "", "特急")}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"ダイヤ「平日」", "列車「11M」", "駅「A」", "特急"}},
      {"untyped train without the empty type",
       train("12M", {stop("A", "DN", "", "06:00", "", nullptr)}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「12M」", "種別「」"}},
      {"malformed time",
       train("13M", {stop("A", "DN", "", "6時"), stop("B", "DN", "06:10", "")}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「13M」", "駅「A」", "6時"}},
      {"empty time", emptyTime, typeTable({"普通"}), ErrorKind::input, {"列車「17M」", "駅「B」"}},
      {"outer origin without departure",
       train("14M", {stop("X", nullptr, "", ""), stop("A", "DN", "06:10", "")}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「14M」", "駅「X」", "発時刻"}},
      {"outer terminal without arrival",
       train("14M", {stop("A", "DN", "", "06:10"), stop("Z", nullptr, "", "07:00")}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「14M」", "駅「Z」", "着時刻"}},
      {"stopType not a number", badStopType, typeTable({"普通"}), ErrorKind::input, {"列車「15M」", "stopType"}},
      {"stop without type key", noType, typeTable({"普通"}), ErrorKind::input, {"列車「16M」", "type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    json::object trains = oneDia({c.train});
    EXPECT_ERROR(runSplit(stationList({"A", "B"}), trains, c.types), c.kind, kestrune::testing::containsAll(c.parts));
  }
}

}  // namespace
}  // namespace kestrune::oudia
