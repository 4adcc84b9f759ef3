// Station table: track statistics and order, main tracks, station kinds, outer terminals.
#include "common/error.h"
#include "export/oudia/station_table.h"

#include "convert_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::oudia {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(PlatformSort, OrdersDirectionTracksThenNumbersThenNames) {
  struct Case {
    const char* name;
    int64_t number;
    const char* text;
  } cases[] = {
      {"UP", -2, "UP"}, {"DN", -1, "DN"},   {"1番線", 1, "1"},  {"10番線", 10, "10"},       {"２", 2, "２"},
      {"A", 1000, "A"}, {"番線", 1000, ""}, {"1a", 1000, "1a"}, {"2000番線", 2000, "2000"}, {"up", 1000, "up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platformSort(c.name), std::make_pair(c.number, std::string(c.text)));
  }
}

struct TrackCase {
  const char* label;
  json::array stations;
  json::object trains;
  // For station "B": expected tracks (after renaming by the direction names), main tracks.
  std::vector<std::string> tracks;
  std::optional<TrackIndex> downMain;  // none: no main track
  std::optional<TrackIndex> upMain;
};

TEST(StationTable, TracksAndMainTracks) {
  const TrackCase cases[] = {
      {"no stop at B: no tracks",
       stationList({"A", "B", "C"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("C", "DN", "06:10", "")})}),
       {},
       std::nullopt,
       std::nullopt},
      {"direction tracks in the order UP, DN",
       stationList({"A", "B", "C"}),
       oneDia(
           {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "DN", "06:10", "")}),
            train("2",
                  {stop("C", "UP", "", "07:00"), stop("B", "UP", "07:05", "07:06"), stop("A", "UP", "07:10", "")})}),
       {"上り", "下り"},
       1,
       0},
      {"only DN stops: one track, main both ways",
       stationList({"A", "B", "C"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06")})}),
       {"下り"},
       0,
       0},
      {"platform order",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "10番線")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "A")}),
               train("3", {stop("A", "DN", "", "06:20"), stop("B", "DN", "06:25", "", "2")}),
               train("4", {stop("B", "UP", "", "06:30", "1番線"), stop("A", "UP", "06:35", "")}),
               train("5", {stop("B", "UP", "", "06:40", ""), stop("A", "UP", "06:45", "")})}),
       {"上り", "1番線", "2", "10番線", "A"},
       3,
       1},
      {"tie on the DN count: first seen wins",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "2")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "1")}),
               train("3", {stop("B", "UP", "", "06:20", "1"), stop("A", "UP", "06:25", "")})}),
       {"1", "2"},
       1,
       0},
      {"higher count beats first sighting; no UP stop: first seen is UP main",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "2")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "1")}),
               train("3", {stop("A", "DN", "", "06:20"), stop("B", "DN", "06:25", "", "1")})}),
       {"1", "2"},
       0,
       1},
  };
  const json::object header{{"name", "L"}};
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.label);
    StationTable table = buildStationTable(c.stations, c.trains);
    applyDirectionNames(table, header);
    const StationRecord& b = table.stations[1];
    EXPECT_EQ(b.tracks, c.tracks);
    EXPECT_EQ(b.downMain, c.downMain);
    EXPECT_EQ(b.upMain, c.upMain);
  }
}

TEST(StationTable, DirectionNamesRenameOnlyDirectionTracksAndKeepPositions) {
  const json::object trains =
      oneDia({train("1", {stop("A", "DN", "", "06:00", ""), stop("B", "DN", "06:05", "")}),
              train("2", {stop("B", "UP", "", "06:00", "UP"), stop("A", "UP", "06:05", "", "1")})});
  StationTable table = buildStationTable(stationList({"A", "B"}), trains);
  applyDirectionNames(table, json::object{{"ascendingDirectionName", "東行"}, {"descendingDirectionName", "西行"}});
  EXPECT_THAT(table.stations[0].tracks, ElementsAre("東行", "1"));
  EXPECT_THAT(table.stations[1].tracks, ElementsAre("西行", "東行"));
  // Stops that name a platform know its position; the others use the main track later.
  ASSERT_EQ(table.stops.size(), 4u);
  const std::optional<TrackIndex> tracks[] = {std::nullopt, std::nullopt, 0, 1};
  const StationIndex stations[] = {0, 1, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(table.stops[i].track, tracks[i]) << i;
    EXPECT_EQ(table.stops[i].station, stations[i]) << i;
  }
}

TEST(StationTable, StationKindsAndOuterTerminals) {
  // Line A..E. Train 1 comes in from Y and Xa to C and leaves towards Z from D; train 2 starts at
  // B and ends at D; train 3 never touches the line.
  const json::object trains = oneDia({
      train("1", {stop("Y", nullptr, "", "05:00"), stop("C", "DN", "05:30", "05:31"), stop("D", "DN", "05:40", "05:41"),
                  stop("Z", nullptr, "06:00", "")}),
      train("2", {stop("B", "DN", "", "06:00"), stop("C", "DN", "06:05", "06:06"), stop("D", "DN", "06:10", "")}),
      train("4", {stop("Xa", nullptr, "", "05:00"), stop("Q", nullptr, "05:10", ""), stop("C", "DN", "05:30", "05:31"),
                  stop("D", "DN", "05:40", "")}),
      train("3", {stop("P", nullptr, "", "05:00"), stop("Q", nullptr, "05:10", "")}),
  });
  const StationTable table = buildStationTable(stationList({"A", "B", "C", "D", "E"}), trains);
  struct Expect {
    const char* scale;
    const char* disp;
    std::vector<std::string> outer;
  } expect[] = {
      {"Ekikibo_Syuyou", "Jikokukeisiki_NoboriChaku", {}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {"Xa", "Y"}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {"Z"}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_KudariChaku", {}},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const StationRecord& s = table.stations[i];
    EXPECT_EQ(s.scale, expect[i].scale);
    EXPECT_EQ(s.dispType, expect[i].disp);
    EXPECT_EQ(s.outerTerminals, expect[i].outer);
    for (size_t k = 0; k < expect[i].outer.size(); ++k) EXPECT_EQ(s.outerIndex.at(expect[i].outer[k]), k);
  }
  // An ordinary station stays ordinary.
  const StationTable plain = buildStationTable(
      stationList({"A", "B", "C"}), oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"),
                                                        stop("C", "DN", "06:10", "")})}));
  EXPECT_EQ(plain.stations[1].scale, "Ekikibo_Ippan");
  EXPECT_EQ(plain.stations[1].dispType, "Jikokukeisiki_Hatsu");
}

TEST(StationTable, OneStationLineTakesTheLastStationKind) {
  const StationTable table = buildStationTable(stationList({"A"}), json::object{});
  EXPECT_EQ(table.stations[0].dispType, "Jikokukeisiki_KudariChaku");
  EXPECT_THAT(table.stations[0].tracks, IsEmpty());
}

TEST(StationTable, LoopOriginIsTaken) {
  json::array stations = stationList({"A", "B", "A(2)"});
  stations[2].as_object()["loopStationIndex"] = 0;
  const StationTable table = buildStationTable(stations, json::object{});
  EXPECT_FALSE(table.stations[0].loopOrigin.has_value());
  EXPECT_EQ(table.stations[2].loopOrigin, 0);
}

TEST(StationTable, RejectsBrokenRecordsNamingThePlace) {
  struct Case {
    const char* label;
    json::array stations;
    json::object trains;
    ErrorKind kind;
    std::vector<std::string> parts;  // substrings of the message
  };
  json::object badPlatform = train("7M", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "")});
  badPlatform["timetable"].as_array()[1].as_object()["platform"] = 3;
  json::object noNumber = train("8M", {stop("A", "DN", "", "06:00")});
  noNumber["number"] = 8;
  json::object noNote = train("9M", {stop("A", "DN", "", "06:00")});
  noNote.erase("note");
  const Case cases[] = {
      {"empty station list", json::array{}, json::object{}, ErrorKind::input, {"stations"}},
      {"duplicate station", stationList({"A", "B", "A"}), json::object{}, ErrorKind::input, {"「A」", "重複"}},
      {"station name not a text",
       json::array{json::object{{"name", 1}}},
       json::object{},
       ErrorKind::input,
       {"不正な値です"}},
      {"stop on the line without direction",
       stationList({"A", "B"}),
       oneDia({train("5M", {stop("A", "DN", "", "06:00"), stop("B", nullptr, "06:05", "")})}),
       ErrorKind::input,
       {"ダイヤ「平日」", "列車「5M」", "駅「B」", "DN"}},
      {"direction of another text",
       stationList({"A", "B"}),
       oneDia({train("5M", {stop("A", "dn", "", "06:00")})}),
       ErrorKind::input,
       {"列車「5M」", "駅「A」", "\"dn\""}},
      {"empty timetable", stationList({"A"}), oneDia({train("6M", {})}), ErrorKind::input, {"列車「6M」", "timetable"}},
      {"platform not a text",
       stationList({"A", "B"}),
       oneDia({badPlatform}),
       ErrorKind::input,
       {"列車「7M」", "駅「B」", "platform"}},
      {"number not a text",
       stationList({"A"}),
       json::object{{"平日", json::object{{"k8", noNumber}}}},
       ErrorKind::input,
       {"列車「k8」", "number"}},
      {"missing note", stationList({"A"}), oneDia({noNote}), ErrorKind::input, {"列車「9M」", "note"}},
      {"dia not a map",
       stationList({"A"}),
       json::object{{"平日", json::array{}}},
       ErrorKind::input,
       {"ダイヤ「平日」"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_ERROR(buildStationTable(c.stations, c.trains), c.kind, kestrune::testing::containsAll(c.parts));
  }
}

TEST(StationTable, AcceptsStopsOffTheLineWithoutDirection) {
  const json::object trains = oneDia(
      {train("1", {stop("X", nullptr, "", "05:00"), stop("A", "DN", "05:10", "05:11"), stop("B", "DN", "05:20", "")})});
  EXPECT_NO_THROW(buildStationTable(stationList({"A", "B"}), trains));
}

}  // namespace
}  // namespace kestrune::oudia
