// The stations as written: track order and names, main tracks, station kinds, outer terminals,
// the loop origin, and the faults of stations and trains named with their place.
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
using ::testing::IsEmpty;

// Station `i` of the converted record.
WrittenNode writtenStation(const json::array& stations, const json::object& trains, std::size_t i,
                           json::object header = {{"name", "L"}}) {
  // The type table knows 普通 alone, and a stop whose type is missing from the table is an error, so
  // trains passed in here must not use another type.
  json::object record = makeRecord(stations, trains, typeTable({"普通"}));
  // The whole header is replaced, so with the default one, which has a name and no direction
  // names, the direction tracks come out as 上り and 下り.
  record["railwayData"] = std::move(header);
  // Returned by value, because the converted line is a temporary that ends with this statement; a
  // pointer or reference into it would dangle.
  return *convertedRosen(record).all("Eki").at(i);
}

// Names come back in written order, the order that slots and main tracks index. The at(0) needs
// the track container to exist even when it holds no tracks, so a station without stops must still
// be written with an empty one.
std::vector<std::string> trackNames(const WrittenNode& eki) {
  return eki.all("EkiTrack2Cont").at(0)->valuesOf("EkiTrack2", "TrackName");
}

// Numbers compare by value, with full-width digits counted as digits: ２ stands between 1番線 and
// 10番線, where a text sort would put 10番線 before it. 2000番線 is not placed with the numbers but at
// the very end, after the plain names.
TEST(StationTable, TracksSortDirectionTracksThenNumbersThenNames) {
  // Each name once at B, in an order of first sighting that is none of the sorted ones.
  const char* names[] = {"A", "10番線", "up", "２", "番線", "1番線", "2000番線", "1a", "", "UP"};
  json::object dia;
  int n = 0;
  for (const char* name : names) {
    const std::string number = std::to_string(++n);
    // Each train runs DN and brings one platform name to B, so the UP track there can come only
    // from the platform text "UP", not from a train's direction.
    dia[number] = train(number, {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", name)});
  }
  const WrittenNode b = writtenStation(stationList({"A", "B"}), json::object{{"平日", dia}}, 1);
  // "UP" as a platform is the up direction's track; "" names none (the down direction's track).
  EXPECT_THAT(trackNames(b), ElementsAre("上り", "下り", "1番線", "２", "10番線", "番線", "1a", "A", "up", "2000番線"));
  // The short name drops a trailing 番線, which leaves 番線 itself with an empty one. Other names pass
  // unchanged, and ２ stays full-width.
  EXPECT_THAT(b.all("EkiTrack2Cont").at(0)->valuesOf("EkiTrack2", "TrackRyakusyou"),
              ElementsAre("上り", "下り", "1", "２", "10", "", "1a", "A", "up", "2000"));
}

// The main track of a direction is the one with the most stops in that direction, and the first
// seen wins a tie. In "platform order" 10番線, A and 2 have one DN stop each; 10番線 came first and
// sorts to position 3, so DownMain is 3. 1番線 and the UP track tie likewise for UP, which gives 1.
TEST(StationTable, TracksAndMainTracks) {
  struct Case {
    const char* label;
    json::array stations;
    json::object trains;
    // Of station "B": its tracks (after renaming by the direction names) and main tracks.
    std::vector<std::string> tracks;
    // Main tracks are positions in the sorted track list, written as text, so a change to the sort
    // order changes them too. A station without tracks has "-" for both.
    const char* downMain;
    const char* upMain;
  } cases[] = {
      {"no stop at B: no tracks",
       stationList({"A", "B", "C"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("C", "DN", "06:10", "")})}),
       {},
       "-",
       "-"},
      {"direction tracks in the order UP, DN",
       stationList({"A", "B", "C"}),
       oneDia(
           {train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "DN", "06:10", "")}),
            train("2",
                  {stop("C", "UP", "", "07:00"), stop("B", "UP", "07:05", "07:06"), stop("A", "UP", "07:10", "")})}),
       {"上り", "下り"},
       "1",
       "0"},
      {"only DN stops: one track, main both ways",
       stationList({"A", "B", "C"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06")})}),
       {"下り"},
       "0",
       "0"},
      {"platform order",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "10番線")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "A")}),
               train("3", {stop("A", "DN", "", "06:20"), stop("B", "DN", "06:25", "", "2")}),
               train("4", {stop("B", "UP", "", "06:30", "1番線"), stop("A", "UP", "06:35", "")}),
               train("5", {stop("B", "UP", "", "06:40", ""), stop("A", "UP", "06:45", "")})}),
       {"上り", "1番線", "2", "10番線", "A"},
       "3",
       "1"},
      {"tie on the DN count: first seen wins",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "2")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "1")}),
               train("3", {stop("B", "UP", "", "06:20", "1"), stop("A", "UP", "06:25", "")})}),
       {"1", "2"},
       "1",
       "0"},
      {"higher count beats first sighting; no UP stop: first seen is UP main",
       stationList({"A", "B"}),
       oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "", "2")}),
               train("2", {stop("A", "DN", "", "06:10"), stop("B", "DN", "06:15", "", "1")}),
               train("3", {stop("A", "DN", "", "06:20"), stop("B", "DN", "06:25", "", "1")})}),
       {"1", "2"},
       "0",
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // B is the second station in each case's list, hence the fixed index 1.
    const WrittenNode b = writtenStation(c.stations, c.trains, 1);
    EXPECT_EQ(trackNames(b), c.tracks);
    EXPECT_EQ(b.at("DownMain"), c.downMain);
    EXPECT_EQ(b.at("UpMain"), c.upMain);
  }
}

// A rename must not move a track, because the trains' slots refer to tracks by position.
TEST(StationTable, DirectionNamesRenameOnlyDirectionTracksAndKeepPositions) {
  const json::object trains =
      oneDia({train("1", {stop("A", "DN", "", "06:00", ""), stop("B", "DN", "06:05", "")}),
              train("2", {stop("B", "UP", "", "06:00", "UP"), stop("A", "UP", "06:05", "", "1")})});
  json::object record = makeRecord(stationList({"A", "B"}), trains, typeTable({"普通"}));
  // The ascending name goes to the DN track and the descending name to the UP track, as the
  // expected names at A show: only its DN track and platform 1 are in use there.
  record["railwayData"] =
      json::object{{"name", "L"}, {"ascendingDirectionName", "東行"}, {"descendingDirectionName", "西行"}};
  const WrittenNode rosen = convertedRosen(record);
  EXPECT_THAT(trackNames(*rosen.all("Eki")[0]), ElementsAre("東行", "1"));
  // UP still comes before DN. Sorting by the new names in code point order would put 東行 first and
  // swap the two positions.
  EXPECT_THAT(trackNames(*rosen.all("Eki")[1]), ElementsAre("西行", "東行"));
  // Stops that name a platform use its position; the others the main track.
  const auto dias = writtenDias(rosen);
  // Slots are listed in line order for both directions. The down train uses DN, position 0 at A
  // but 1 at B; the up train uses platform 1 at A, position 1, and UP at B, position 0.
  EXPECT_THAT(slots(dias[0].down[0]), ElementsAre("1 /06:00 $0", "1 06:05/ $1"));
  EXPECT_THAT(slots(dias[0].up[0]), ElementsAre("1 06:05/ $1", "1 /06:00 $0"));
}

// An outer terminal is the train's own first or last stop, not the neighbour of the line: train 4
// passes Q just before C, yet C lists Xa. Train 3 adds nothing to any station.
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
  const WrittenNode rosen =
      convertedRosen(makeRecord(stationList({"A", "B", "C", "D", "E"}), trains, typeTable({"普通"})));
  // One entry per station, A to E. A and E are major stations as the ends of the line, though no
  // train stops there; B is one because train 2 starts there, C and D because trains join, leave
  // or end there.
  struct Expect {
    const char* scale;
    const char* disp;
    // C's terminals are sorted by name: Y is seen first, in train 1, but Xa is written before it.
    std::vector<std::string> outer;
  } expect[] = {
      {"Ekikibo_Syuyou", "Jikokukeisiki_NoboriChaku", {}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {"Xa", "Y"}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_Hatsuchaku", {"Z"}},
      {"Ekikibo_Syuyou", "Jikokukeisiki_KudariChaku", {}},
  };
  const auto stations = rosen.all("Eki");
  // A fatal check, since the loop below indexes five stations.
  ASSERT_EQ(stations.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stations[i]->at("Ekikibo"), expect[i].scale);
    EXPECT_EQ(stations[i]->at("Ekijikokukeisiki"), expect[i].disp);
    EXPECT_EQ(stations[i]->valuesOf("OuterTerminal", "OuterTerminalEkimei"), expect[i].outer);
  }
  // The operations number the outer terminals in that order: Y is C's second.
  EXPECT_EQ(writtenDias(rosen)[0].down[0].at("Operation2B"), "4/1$500/530");
  // An ordinary station stays ordinary.
  const WrittenNode plain = writtenStation(
      stationList({"A", "B", "C"}),
      oneDia({train("1",
                    {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "06:06"), stop("C", "DN", "06:10", "")})}),
      1);
  // The contrast to B above: here the only train runs through B, so nothing starts, ends or
  // branches there.
  EXPECT_EQ(plain.at("Ekikibo"), "Ekikibo_Ippan");
  EXPECT_EQ(plain.at("Ekijikokukeisiki"), "Jikokukeisiki_Hatsu");
}

// A single station is both first and last, and the last station's time display wins over
// Jikokukeisiki_NoboriChaku. It also shows that a record without any trains converts.
TEST(StationTable, OneStationLineTakesTheLastStationKind) {
  const WrittenNode a = writtenStation(stationList({"A"}), json::object{}, 0);
  EXPECT_EQ(a.at("Ekijikokukeisiki"), "Jikokukeisiki_KudariChaku");
  EXPECT_THAT(trackNames(a), IsEmpty());
}

TEST(StationTable, RejectsBrokenRecordsNamingThePlace) {
  struct Case {
    const char* label;
    json::array stations;
    json::object trains;
    ErrorKind kind;
    // The place is part of the contract: for a faulty stop the message has to name the train and
    // the station, not just the bad value.
    std::vector<std::string> parts;  // substrings of the message
  };
  json::object badPlatform = train("7M", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:05", "")});
  // The fault sits in the second stop, so a message that named the train's first station would
  // fail the case.
  badPlatform["timetable"].as_array()[1].as_object()["platform"] = 3;
  json::object noNumber = train("8M", {stop("A", "DN", "", "06:00")});
  // With its number unusable, the train has to be named by its key in the dia's map, which is why
  // the case below files it under "k8".
  noNumber["number"] = 8;
  json::object noNote = train("9M", {stop("A", "DN", "", "06:00")});
  // The note key must be present; leaving it out is an error, not an empty note.
  noNote.erase("note");
  json::array loop = stationList({"A", "B"});
  // A text that reads as a whole number is still rejected, so the value is not converted from
  // text.
  loop[1].as_object()["loopStationIndex"] = "0";
  const Case cases[] = {
      {"empty station list", json::array{}, json::object{}, ErrorKind::input, {"stations"}},
      {"duplicate station", stationList({"A", "B", "A"}), json::object{}, ErrorKind::input, {"「A」", "重複"}},
      {"station name not a text",
       json::array{json::object{{"name", 1}}},
       json::object{},
       ErrorKind::input,
       {"不正な値です"}},
      {"loop origin not a whole number", loop, json::object{}, ErrorKind::input, {"駅「B」", "loopStationIndex"}},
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
    EXPECT_ERROR(convert(makeRecord(c.stations, c.trains, typeTable({"普通"}))), c.kind,
                 kestrune::testing::containsAll(c.parts));
  }
}

// The counterpart of the null direction rejected above: X is not in the station list, so it needs
// no direction, while a stop on the line must have DN or UP.
TEST(StationTable, AcceptsStopsOffTheLineWithoutDirection) {
  const json::object trains = oneDia(
      {train("1", {stop("X", nullptr, "", "05:00"), stop("A", "DN", "05:10", "05:11"), stop("B", "DN", "05:20", "")})});
  EXPECT_NO_THROW(convert(makeRecord(stationList({"A", "B"}), trains, typeTable({"普通"}))));
}

}  // namespace
}  // namespace kestrune::oudia
