// How record trains become the document's trains: the filled-in stop types, the cuts where a
// train's direction or type changes or it comes round again, passed stations and stop types,
// operations at outer terminals, and the faults named with their place.
#include "common/error.h"

#include "convert_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::oudia {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(Split, NullStopTypesTakeThePreviousTypeLeadingOnesTheFirst) {
  struct Case {
    std::vector<const char*> in;
    std::vector<std::string> parts;  // the written trains' types, each cut where the type changes
  } cases[] = {
      {{nullptr, "快速", nullptr, "普通", nullptr}, {"快速", "普通"}},
      {{nullptr, nullptr, nullptr}, {""}},
      {{"急行", nullptr, nullptr}, {"急行"}},
      {{nullptr, "急行", "快速", nullptr, nullptr}, {"急行", "快速"}},
  };
  for (const Case& c : cases) {
    json::array tt;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (std::size_t i = 0; i < c.in.size(); ++i)
      tt.push_back(stop(names[i], "DN", i ? "06:0" + std::to_string(i) : "", "06:0" + std::to_string(i), "", c.in[i]));
    json::object t = train("1", {});
    t["timetable"] = tt;
    const json::object types{{"快速", json::object{{"short", "快"}, {"colorCode", "#000000"}}},
                             {"普通", json::object{{"short", "普"}, {"colorCode", "#000000"}}},
                             {"急行", json::object{{"short", "急"}, {"colorCode", "#000000"}}},
                             {"", json::object{{"short", "-"}, {"colorCode", "#000000"}}}};
    const WrittenNode rosen = convertedRosen(makeRecord(stationList({"A", "B", "C", "D", "E"}), oneDia({t}), types));
    const std::vector<std::string> typeNames = rosen.valuesOf("Ressyasyubetsu", "Syubetsumei");
    std::vector<std::string> parts;
    const std::vector<WrittenDia> dias = writtenDias(rosen);
    for (const WrittenNode& part : dias[0].down) parts.push_back(typeNames.at(std::stoul(part.at("Syubetsu"))));
    // The unnamed type is written with a visible name.
    for (std::string& p : parts)
      if (p == "種別なし") p.clear();
    EXPECT_EQ(parts, c.parts);
  }
}

TEST(Split, TypeChangeCutsOnlyWhenAsked) {
  for (bool separate : {true, false}) {
    SCOPED_TRACE(separate);
    const json::object trains =
        oneDia({train("1", {stop("A", "DN", "", "06:00", "", "快速"), stop("B", "DN", "06:05", "06:06", "", "普通"),
                            stop("C", "DN", "06:10", "", "", nullptr)})});
    const auto dias = convertDias(stationList({"A", "B", "C"}), trains, typeTable({"普通", "快速"}),
                                  json::object{{"typeChangeSeparate", separate}});
    const std::vector<WrittenNode>& down = dias[0].down;
    if (separate) {
      ASSERT_EQ(down.size(), 2u);
      EXPECT_EQ(down[0].at("Syubetsu"), "1");  // 快速
      EXPECT_THAT(slots(down[0]), ElementsAre("1 /06:00 $0", "1 06:05/06:06 $0", "0 $0"));
      EXPECT_EQ(down[1].at("Syubetsu"), "0");  // 普通
      EXPECT_THAT(slots(down[1]), ElementsAre("0 $0", "1 06:05/06:06 $0", "1 06:10/ $0"));
      EXPECT_THAT(operations(down[0]), ElementsAre("Operation0B=5/$0", "Operation1A=5/$0"));
      EXPECT_THAT(operations(down[1]), ElementsAre("Operation1B=5/$0", "Operation2A=5/$0"));
    } else {
      ASSERT_EQ(down.size(), 1u);
      EXPECT_EQ(down[0].at("Syubetsu"), "1");
      EXPECT_THAT(slots(down[0]), ElementsAre("1 /06:00 $0", "1 06:05/06:06 $0", "1 06:10/ $0"));
    }
  }
}

TEST(Split, TurnAroundGivesADownAndAnUpTrainSharingTheTurningStation) {
  const json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "UP", "06:10", "06:20"),
                   stop("B", "UP", "06:25", "06:26"), stop("A", "UP", "06:30", "")})});
  const auto dias = convertDias(stationList({"A", "B", "C"}), trains, typeTable({"普通"}));
  ASSERT_EQ(dias[0].down.size(), 1u);
  ASSERT_EQ(dias[0].up.size(), 1u);
  // A and B have the tracks UP (0) and DN (1); C only saw UP stops.
  EXPECT_THAT(slots(dias[0].down[0]), ElementsAre("1 /06:00 $1", "1 06:05/06:06 $1", "1 06:10/06:20 $0"));
  EXPECT_THAT(slots(dias[0].up[0]), ElementsAre("1 06:30/ $0", "1 06:25/06:26 $0", "1 06:10/06:20 $0"));
  EXPECT_THAT(operations(dias[0].down[0]), ElementsAre("Operation0B=5/$0", "Operation2A=5/$0"));
  EXPECT_THAT(operations(dias[0].up[0]), ElementsAre("Operation0B=5/$0", "Operation2A=5/$0"));
}

TEST(Split, SecondVisitCutsOnlyAfterAFullFirstVisit) {
  // A loop: A B C A B. The first visit of A has a departure only, so the second overwrites it;
  // B's first visit has both times, so the train is cut before the second B.
  const json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "DN", "06:10", "06:11"),
                   stop("A", "DN", "06:20", "06:21"), stop("B", "DN", "06:25", "")})});
  const auto dias = convertDias(stationList({"A", "B", "C"}), trains, typeTable({"普通"}));
  const std::vector<WrittenNode>& down = dias[0].down;
  ASSERT_EQ(down.size(), 2u);
  EXPECT_THAT(slots(down[0]), ElementsAre("1 06:20/06:21 $0", "1 06:05/06:06 $0", "1 06:10/06:11 $0"));
  EXPECT_THAT(slots(down[1]), ElementsAre("0 $0", "1 06:25/ $0", "0 $0"));
}

TEST(Split, StopWithoutPlatformKeepsTheSlotsTrack) {
  // A's tracks: DN (main, two stops) and 2. The loop train's first visit at A names track 2; its
  // second visit names none and keeps 2 rather than falling back to the main track.
  const json::object trains = oneDia(
      {train("1", {stop("A", "DN", "", "06:00", "2"), stop("B", "DN", "06:05", "06:06"), stop("A", "DN", "06:20", "")}),
       train("2", {stop("A", "DN", "", "07:00"), stop("B", "DN", "07:05", "")}),
       train("3", {stop("A", "DN", "", "08:00"), stop("B", "DN", "08:05", "")})});
  const WrittenNode rosen = convertedRosen(makeRecord(stationList({"A", "B"}), trains, typeTable({"普通"})));
  EXPECT_EQ(rosen.all("Eki")[0]->at("DownMain"), "0");
  const auto dias = writtenDias(rosen);
  EXPECT_THAT(slots(dias[0].down[0]), ElementsAre("1 06:20/ $1", "1 06:05/06:06 $0"));
  EXPECT_THAT(slots(dias[0].down[1]), ElementsAre("1 /07:00 $0", "1 07:05/ $0"));
}

TEST(Split, PassingStationsAndStopTypes) {
  json::object trains = oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "", ""),
                                            stop("C", "DN", "", "06:10"), stop("D", "DN", "06:20", "")})});
  json::array& timetable = trains["平日"].as_object()["1"].as_object()["timetable"].as_array();
  timetable[2].as_object()["stopType"] = 3;
  timetable[3].as_object()["stopType"] = std::int64_t(1) << 40;  // any whole number travels on
  const json::object record = makeRecord(stationList({"S", "A", "B", "C", "D", "E"}), trains, typeTable({"普通"}));
  const WrittenDia dia = writtenDias(*readWritten(convertToText(record)).all("Rosen").at(0))[0];
  // S and E lie outside the run and have no tracks; B has no times and is passed. The stop's own
  // stop type 3 is written 0 in OuDiaSecond and as it is in OuDia.
  EXPECT_THAT(slots(dia.down[0]),
              ElementsAre("0 $-", "1 /06:00 $0", "2 $0", "0 /06:10 $0", "1099511627776 06:20/ $0", "0 $-"));
  EXPECT_THAT(operations(dia.down[0]), ElementsAre("Operation1B=5/$0", "Operation4A=5/$0"));
  const WrittenDia old = writtenDias(*readWritten(convertToText(record, {}, 1)).all("Rosen").at(0))[0];
  EXPECT_EQ(old.down[0].at("EkiJikoku"), "0,1;600,2,3;610,1099511627776;620/,0");
}

TEST(Split, OuterOriginAndTerminalOperations) {
  // DN train from X (05:30) entering at C, the third station; it leaves the line at D towards Z.
  // An UP train from Z enters at D and leaves at B towards W.
  const json::object trains = oneDia({
      train("1", {stop("X", nullptr, "", "05:30"), stop("C", "DN", "05:45", "05:46"), stop("D", "DN", "", "05:50"),
                  stop("Z", nullptr, "06:10", "")}),
      train("2", {stop("Z", nullptr, "", "07:00"), stop("D", "UP", "", "07:20"), stop("C", "UP", "07:25", "07:26"),
                  stop("B", "UP", "07:30", "07:31"), stop("W", nullptr, "07:50", "")}),
      train("3", {stop("Xb", nullptr, "", "08:00"), stop("C", "DN", "", "08:10"), stop("D", "DN", "08:20", "")}),
  });
  const auto dias = convertDias(stationList({"A", "B", "C", "D", "E"}), trains, typeTable({"普通"}));
  const WrittenNode& dn = dias[0].down[0];
  EXPECT_THAT(operations(dn), ElementsAre("Operation2B=4/0$530/545", "Operation3A=4/0$550/610"));
  // Arrival filled at the branch root from its departure (D's tracks: UP 0, DN 1).
  EXPECT_EQ(slots(dn)[3], "1 05:50/05:50 $1");
  // D is position 1 counted from E; no arrival at D: its departure.
  EXPECT_THAT(operations(dias[0].up[0]), ElementsAre("Operation1B=4/0$700/720", "Operation3A=4/0$731/750"));
  // C lists X and Xb: the third train comes from the second outer terminal; no time at the
  // branch root before its departure.
  EXPECT_THAT(operations(dias[0].down[1]), ElementsAre("Operation2B=4/1$800/810", "Operation3A=5/$0"));
}

TEST(Split, DefaultOperationKeysCountInRunningOrder) {
  const json::object trains = oneDia({
      train("D", {stop("0", "DN", "", "06:00"), stop("2", "DN", "06:05", "06:06"), stop("5", "DN", "06:10", "")}),
      train("U", {stop("5", "UP", "", "06:00"), stop("2", "UP", "06:05", "06:06"), stop("0", "UP", "06:10", "")}),
  });
  const auto dias =
      convertDias(stationList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}), trains, typeTable({"普通"}));
  EXPECT_THAT(operations(dias[0].down[0]), ElementsAre("Operation0B=5/$0", "Operation5A=5/$0"));
  EXPECT_THAT(operations(dias[0].up[0]), ElementsAre("Operation4B=5/$0", "Operation9A=5/$0"));
}

TEST(Split, PartWithoutTimesIsKeyedByItsWrittenSlots) {
  // The type change at C leaves a second part whose only stops (C, D) have no times.
  const json::object trains =
      oneDia({train("1", {stop("A", "DN", "", "06:00", "", "快速"), stop("B", "DN", "06:05", "", "", "快速"),
                          stop("C", "DN", "", "", "", "普通"), stop("D", "DN", "", "", "", "普通")})});
  const auto dias = convertDias(stationList({"A", "B", "C", "D", "E"}), trains, typeTable({"普通", "快速"}));
  ASSERT_EQ(dias[0].down.size(), 2u);
  EXPECT_THAT(slots(dias[0].down[1]), ElementsAre("0 $0", "0 $0", "1 $0", "1 $0", "0 $-"));
  EXPECT_THAT(operations(dias[0].down[1]), ElementsAre("Operation2B=5/$0", "Operation3A=5/$0"));
}

TEST(Split, TrainsKeepRecordOrderPerDiaAndDirection) {
  json::object trains;
  trains["平日"] = oneDia({train("2", {stop("B", "UP", "", "06:00"), stop("A", "UP", "06:05", "")}),
                           train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "")}),
                           train("3", {stop("A", "DN", "", "07:00"), stop("B", "DN", "07:05", "")})})["平日"];
  trains["休日"] = oneDia({train("9", {stop("X", nullptr, "", "06:00"), stop("Y", nullptr, "06:05", "")})})["平日"];
  const auto dias = convertDias(stationList({"A", "B"}), trains, typeTable({"普通"}));
  ASSERT_EQ(dias.size(), 2u);
  EXPECT_EQ(dias[0].name, "平日");
  ASSERT_EQ(dias[0].down.size(), 2u);
  EXPECT_EQ(dias[0].down[0].at("Ressyabangou"), "1");
  EXPECT_EQ(dias[0].down[1].at("Ressyabangou"), "3");
  EXPECT_EQ(dias[0].up.size(), 1u);
  EXPECT_EQ(dias[1].name, "休日");  // a train never on the line gives no OuDia train
  EXPECT_TRUE(dias[1].down.empty() && dias[1].up.empty());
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
  json::object outerTimeKind = train("18M", {stop("X", nullptr, "", ""), stop("A", "DN", "06:10", "")});
  outerTimeKind["timetable"].as_array()[0].as_object()["dep"] = 530;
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
      {"outer origin's time not a text",
       outerTimeKind,
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「18M」", "駅「X」", "時刻 (dep)がテキストではなく数値です"}},
      {"outer terminal without arrival",
       train("14M", {stop("A", "DN", "", "06:10"), stop("Z", nullptr, "", "07:00")}),
       typeTable({"普通"}),
       ErrorKind::input,
       {"列車「14M」", "駅「Z」", "着時刻"}},
      {"colour code not hexadecimal",
       train("19M", {stop("A", "DN", "", "06:00")}),
       json::object{{"普通", json::object{{"short", "普"}, {"colorCode", "#GG0000"}}}},
       ErrorKind::input,
       {"種別「普通」", "#GG0000"}},
      {"stopType not a number", badStopType, typeTable({"普通"}), ErrorKind::input, {"列車「15M」", "stopType"}},
      {"stop without type key", noType, typeTable({"普通"}), ErrorKind::input, {"列車「16M」", "type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_ERROR(convert(makeRecord(stationList({"A", "B"}), oneDia({c.train}), c.types)), c.kind,
                 kestrune::testing::containsAll(c.parts));
  }
}

}  // namespace
}  // namespace kestrune::oudia
