// Loop lines and directions: pure stages on the scraper's trains and stations.
#include "common/error.h"
#include "sources/site/scraper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
using ::testing::ElementsAre;

namespace {

// Each station starts with one address and no loop index, so an empty `urls` in a result marks the
// copy that loopLineFormat put in.
Stations stationList(std::initializer_list<const char*> names) {
  Stations out;
  for (auto n : names) out.push_back(Station{n, {"u"}, std::nullopt});
  return out;
}

// The constructor is implicit, so a case can write {"B"} for a listed stop without a tab, {"B",
// false} for an unlisted one and {"S1", true, 0} for one listed on tab 0.
struct Stop {
  Stop(std::string station, bool listed = true, std::optional<int64_t> listedOn = std::nullopt)
      : name(std::move(station)), typed(listed), tab(listedOn) {}
  std::string name;
  bool typed;                  // whether the station timetable listed it
  std::optional<int64_t> tab;  // the tab that listed it
};

// Departure and number are the same for each stop, so the cases differ only in name, type and tab.
// An unlisted stop is handed to the stages as one whose `type` was left unset.
TrainStop stopEntry(const Stop& s) {
  TrainStop stop;
  stop.name = s.name;
  stop.dep = "10:00";
  stop.number = "1";
  if (s.typed) stop.type = "普通";
  stop.stationDirection = s.tab;
  return stop;
}

// One dia holding one train per stop list, keyed t0, t1, ...
TrainDia trainsOf(const std::vector<std::vector<Stop>>& trains) {
  TrainDia dia;
  dia.name = "20201017改正";
  for (size_t i = 0; i < trains.size(); ++i) {
    // column() builds the same "t" key to find the train again, so the two must change together.
    Train& train = dia.trains["t" + std::to_string(i)];
    train.number = "1";
    for (const auto& s : trains[i]) train.timetable.push_back(stopEntry(s));
  }
  return dia;
}

// A key other than "name" reads the direction, and a stop without one gives the text "null", so a
// case can list what it expects as plain strings. `train` must be the place of a train given to
// trainsOf, because the result of find is dereferenced directly.
std::vector<std::string> column(const TrainDia& trains, size_t train, const char* key) {
  std::vector<std::string> out;
  for (const TrainStop& stop : trains.trains.find("t" + std::to_string(train))->timetable) {
    const std::string k = key;
    const std::optional<std::string> v = k == "name" ? std::optional(stop.name) : stop.direction;
    out.push_back(v ? *v : "null");
  }
  return out;
}

std::vector<std::string> names(const Stations& stations) {
  std::vector<std::string> out;
  for (const auto& s : stations) out.push_back(s.name);
  return out;
}

}  // namespace

TEST(LoopLineFormat, InsertsTheCopyAfterTheChosenStation) {
  const Stations stations = stationList({"L", "A", "B", "P"});
  // The first name is the station to copy, the second the one the copy goes behind. The station
  // list does not depend on trains, so the dia is empty here.
  LoopLine out = loopLineFormat("L", std::string("P"), stations, trainsOf({}));
  EXPECT_THAT(names(out.stations), ElementsAre("L", "A", "B", "P", "L(2)"));
  EXPECT_EQ(out.stations[4].loopStationIndex, 0);
  EXPECT_TRUE(out.stations[4].urls.empty());
  EXPECT_EQ(out.stations[3].loopStationIndex, std::nullopt);
  EXPECT_THAT(names(stations), ElementsAre("L", "A", "B", "P"));

  // The copy may also go in the middle of the list.
  out = loopLineFormat("L", std::string("A"), stations, trainsOf({}));
  EXPECT_THAT(names(out.stations), ElementsAre("L", "A", "L(2)", "B", "P"));
  EXPECT_EQ(out.stations[2].loopStationIndex, 0);

  // The copy names the place of the station it copies.
  out = loopLineFormat("B", std::string("A"), stations, trainsOf({}));
  // B stands at 2 in the list handed in, and the insertion moves it to 3 in the result. The
  // expected index 2 therefore counts places in the input list.
  EXPECT_THAT(names(out.stations), ElementsAre("L", "A", "B(2)", "B", "P"));
  EXPECT_EQ(out.stations[2].loopStationIndex, 2);
}

TEST(LoopLineFormat, DropsSecondRoundsAndNamesTheCopy) {
  struct Case {
    const char* name;
    std::vector<Stop> stops;
    std::vector<std::string> expected;
  };
  // The places are L 0, A 1, B 2, P 3 and L(2) 4. In the first case the L after P is 3 places from
  // the original and 1 from the copy, so it becomes L(2). In "first stop never consulted" P opens
  // the train and does not count; A is 1 from L and 3 from the copy, so the name stays. In "second
  // round dropped" B, the first unlisted stop after the listed ones, is kept as the train's end,
  // and C and X behind it go.
  const Case cases[] = {
      {"nearest neighbour nearer the copy", {{"B"}, {"P"}, {"L"}, {"A"}, {"B"}}, {"B", "P", "L(2)", "A", "B"}},
      {"first stop never consulted", {{"P"}, {"L"}, {"A"}, {"B"}}, {"P", "L", "A", "B"}},
      {"no neighbour may be consulted", {{"P"}, {"L"}, {"A"}}, {"P", "L", "A"}},
      {"second round dropped", {{"L"}, {"A"}, {"B", false}, {"C", false}, {"X", false}}, {"L", "A", "B"}},
      {"off the line kept before the second round", {{"X", false}, {"L"}, {"A"}}, {"X", "L", "A"}},
      {"stops off the line passed over",
       {{"B"}, {"P"}, {"X"}, {"L"}, {"Y"}, {"A"}, {"B"}},
       {"B", "P", "X", "L(2)", "Y", "A", "B"}},
      {"all dropped", {{"A", false}, {"B", false}}, {}},
      {"loop end of a full round", {{"L"}, {"A"}, {"B"}, {"P"}, {"L", false}}, {"L", "A", "B", "P", "L(2)"}},
  };
  // C follows P so that a station on the line can be dropped as part of a second round; X and Y
  // are in no list and stand for stops off the line.
  const Stations stations = stationList({"L", "A", "B", "P", "C"});
  for (const auto& c : cases) {
    const TrainDia input = trainsOf({c.stops});
    LoopLine out = loopLineFormat("L", std::string("P"), stations, input);
    EXPECT_EQ(column(out.trains, 0, "name"), c.expected) << c.name;
    // Stops are dropped from the returned trains only; the input keeps its full count.
    EXPECT_EQ(input.trains.find("t0")->timetable.size(), c.stops.size()) << c.name;
  }
}

// Both names must be in the station list, and a loop station without a station to put the copy
// behind is an error too. checkLoopStations applies the same rule without needing trains.
TEST(LoopLineFormat, LoopSettingsMustNameStations) {
  const Stations stations = stationList({"L", "A", "B", "P"});
  EXPECT_THROW(loopLineFormat("Z", std::string("P"), stations, trainsOf({})), Error);
  EXPECT_THROW(loopLineFormat("L", std::string("Z"), stations, trainsOf({})), Error);
  EXPECT_THROW(loopLineFormat("L", std::nullopt, stations, trainsOf({})), Error);
  EXPECT_THROW(checkLoopStations(std::string("L"), std::nullopt, stations), Error);
  EXPECT_NO_THROW(checkLoopStations(std::string("L"), std::string("P"), stations));
}

TEST(AddDirection, PairsFillAndVote) {
  struct Case {
    const char* name;
    std::vector<std::vector<Stop>> trains;  // the last train is checked
    std::vector<std::string> expected;
  };
  // A stop takes the direction of its step to the next stop, and the last one that of the step
  // before: S1, S3, S2 gives DN, UP, UP. A lone stop has no step, so trains listed on the same tab
  // vote. In the tie two trains go from S1 to S2 and two from S1 to S0, which gives UP; without a
  // vote on its tab the direction stays null.
  const Case cases[] = {
      {"down the list", {{{"S1"}, {"S2"}, {"S3"}}}, {"DN", "DN", "DN"}},
      {"up the list", {{{"S3"}, {"S2"}}}, {"UP", "UP"}},
      {"repeated stop filled from its neighbour", {{{"S1"}, {"S1"}, {"S2"}}}, {"DN", "DN", "DN"}},
      {"off the line stays null", {{{"X"}, {"S1"}, {"S2"}, {"Y"}}}, {"null", "DN", "DN", "null"}},
      {"turning train: a stop takes its pair with the next", {{{"S1"}, {"S3"}, {"S2"}}}, {"DN", "UP", "UP"}},
      {"tie in the vote gives UP",
       {{{"S1", true, 1}, {"S2", true, 1}},
        {{"S1", true, 1}, {"S2", true, 1}},
        {{"S1", true, 1}, {"S0", true, 1}},
        {{"S1", true, 1}, {"S0", true, 1}},
        {{"S1", true, 1}}},
       {"UP"}},
      {"majority DN", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", true, 0}}}, {"DN"}},
      {"vote is per tab", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", true, 1}}}, {"null"}},
      {"single stop without a listing", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", false, std::nullopt}}}, {"null"}},
      {"nothing counted", {{{"S2", true, 0}}}, {"null"}},
  };
  const Stations stations = stationList({"S0", "S1", "S2", "S3"});
  for (const auto& c : cases) {
    const TrainDia out = addDirection(stations, trainsOf(c.trains));
    // Trains before the last only supply votes; with five trains the one checked is t4.
    EXPECT_EQ(column(out, c.trains.size() - 1, "direction"), c.expected) << c.name;
  }
}

TEST(AddDirection, ClearsTheWorkingFieldAndLeavesItsInputAlone) {
  const TrainDia input = trainsOf({{{"X", false, std::nullopt}, {"S1", true, 0}, {"S2", true, 0}}});
  const TrainDia out = addDirection(stationList({"S1", "S2"}), input);
  const auto& before = input.trains.find("t0")->timetable;
  EXPECT_EQ(before,
            trainsOf({{{"X", false, std::nullopt}, {"S1", true, 0}, {"S2", true, 0}}}).trains.find("t0")->timetable);
  const auto& after = out.trains.find("t0")->timetable;
  // The loop below uses the same index in `before`, which has three stops, so a different length
  // must end the test here.
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].stationDirection, std::nullopt) << i;
    // Everything but the direction is the stop as it came.
    TrainStop same = after[i];
    // Putting back the two fields that addDirection may change lets one comparison cover the rest
    // of the stop.
    same.direction = before[i].direction;
    same.stationDirection = before[i].stationDirection;
    EXPECT_EQ(same, before[i]) << i;
  }
}
