// The line's station order found from the trips' sequences.
#include "station_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kestrune::gtfs {
namespace {

using ::testing::ElementsAre;
using Trips = std::vector<std::vector<std::string>>;

// Places trips given by their station names.
Placement place(const Trips& trips) {
  std::vector<std::string> names;
  std::vector<std::vector<int>> ids;
  for (const auto& trip : trips) {
    ids.emplace_back();
    for (const auto& name : trip) {
      auto it = std::find(names.begin(), names.end(), name);
      if (it == names.end()) it = names.insert(names.end(), name);
      ids.back().push_back(static_cast<int>(it - names.begin()));
    }
  }
  return placeStations(ids, names);
}

std::vector<std::string> stations(const Placement& p) {
  std::vector<std::string> out;
  for (int s : p.stations) out.push_back(p.labels[static_cast<std::size_t>(s)]);
  return out;
}

// A trip as "UP: A B(2) C" with the stops off the line in brackets: "[B(2)]".
std::vector<std::string> shownTrips(const Placement& p) {
  std::vector<std::string> out;
  for (const auto& t : p.trips) {
    std::string shown = t.up ? "UP:" : "DN:";
    for (std::size_t i = 0; i < t.stops.size(); ++i) {
      const std::string& label = p.labels[static_cast<std::size_t>(t.stops[i])];
      shown += " " + (t.onLine[i] ? label : "[" + label + "]");
    }
    out.push_back(shown);
  }
  return out;
}

TEST(StationOrder, TheLongestTripSetsTheOrderAndTheReverseTripsRunUp) {
  const Placement p = place(Trips{{"B", "C"}, {"D", "C", "B", "A"}, {"A", "B", "C", "D"}, {"C", "B"}});
  // The two trips of four stops tie: the first given sets the order.
  EXPECT_THAT(stations(p), ElementsAre("D", "C", "B", "A"));
  EXPECT_THAT(shownTrips(p), ElementsAre("UP: B C", "DN: D C B A", "UP: A B C D", "DN: C B"));
}

TEST(StationOrder, ShortTripsFillInStationsBetweenAndBeyond) {
  // A stop that only short trips serve still finds its place between its neighbours.
  const Placement p = place(Trips{{"A", "C", "E"}, {"A", "B", "C"}, {"E", "D", "C"}, {"E", "F"}});
  EXPECT_THAT(stations(p), ElementsAre("A", "B", "C", "D", "E", "F"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A C E", "DN: A B C", "UP: E D C", "DN: E F"));
}

TEST(StationOrder, ASecondVisitIsAStationOfItsOwn) {
  const Placement p = place(Trips{{"A", "B", "C", "A"}, {"A", "C", "B", "A"}, {"B", "C", "A"}});
  EXPECT_THAT(stations(p), ElementsAre("A", "B", "C", "A(2)"));
  // A trip that visits the station once, as the end of its run, stops at the second visit.
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C A(2)", "UP: A(2) C B A", "DN: B C A(2)"));
}

TEST(StationOrder, ABranchJoinsTheOrderAfterTheMainLine) {
  const Placement p = place(Trips{{"A", "B", "C", "D"}, {"A", "B", "X", "Y"}, {"Y", "X", "B"}});
  EXPECT_THAT(stations(p), ElementsAre("A", "B", "C", "D", "X", "Y"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C D", "DN: A B X Y", "UP: Y X B"));
}

TEST(StationOrder, AStopOutOfOrderIsOffTheLineUnderAFreeNumber) {
  // The loop's "A(2)" is taken, so the stop that does not fit becomes "A(3)" and "C" "C(2)".
  const Placement p = place(Trips{{"A", "B", "C", "D", "A"}, {"B", "C", "A", "D"}, {"A", "C", "B", "D"}});
  EXPECT_THAT(stations(p), ElementsAre("A", "B", "C", "D", "A(2)"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C D A(2)", "DN: B C [A(3)] D", "DN: A [C(2)] B D"));
}

TEST(StationOrder, ATripThatSharesNothingIsReadAsItRuns) {
  const Placement p = place(Trips{{"A", "B", "C"}, {"X", "Y"}, {}});
  EXPECT_THAT(stations(p), ElementsAre("A", "B", "C", "X", "Y"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C", "DN: X Y", "DN:"));
}

}  // namespace
}  // namespace kestrune::gtfs
