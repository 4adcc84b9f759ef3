// The line's station order found from the trips' sequences.
#include "station_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::gtfs {
namespace {

using ::testing::ElementsAre;
using Trips = std::vector<std::vector<std::string>>;

// A trip as "UP: A B(2) C" with the stops off the line in brackets: "[B(2)]".
std::string shown(const PlacedTrip& t) {
  std::string out = t.up ? "UP:" : "DN:";
  for (std::size_t i = 0; i < t.stopNames.size(); ++i)
    out += " " + (t.onLine[i] ? t.stopNames[i] : "[" + t.stopNames[i] + "]");
  return out;
}

std::vector<std::string> shownTrips(const Placement& p) {
  std::vector<std::string> out;
  for (const auto& t : p.trips) out.push_back(shown(t));
  return out;
}

TEST(StationOrder, TheLongestTripSetsTheOrderAndTheReverseTripsRunUp) {
  const Placement p = placeStations(Trips{{"B", "C"}, {"D", "C", "B", "A"}, {"A", "B", "C", "D"}, {"C", "B"}});
  // The two trips of four stops tie: the first given sets the order.
  EXPECT_THAT(p.stations, ElementsAre("D", "C", "B", "A"));
  EXPECT_THAT(shownTrips(p), ElementsAre("UP: B C", "DN: D C B A", "UP: A B C D", "DN: C B"));
}

TEST(StationOrder, ShortTripsFillInStationsBetweenAndBeyond) {
  // A stop that only short trips serve still finds its place between its neighbours.
  const Placement p = placeStations(Trips{{"A", "C", "E"}, {"A", "B", "C"}, {"E", "D", "C"}, {"E", "F"}});
  EXPECT_THAT(p.stations, ElementsAre("A", "B", "C", "D", "E", "F"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A C E", "DN: A B C", "UP: E D C", "DN: E F"));
}

TEST(StationOrder, ASecondVisitIsAStationOfItsOwn) {
  const Placement p = placeStations(Trips{{"A", "B", "C", "A"}, {"A", "C", "B", "A"}, {"B", "C", "A"}});
  EXPECT_THAT(p.stations, ElementsAre("A", "B", "C", "A(2)"));
  // A trip that visits the station once, as the end of its run, stops at the second visit.
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C A(2)", "UP: A(2) C B A", "DN: B C A(2)"));
}

TEST(StationOrder, ABranchJoinsTheOrderAfterTheMainLine) {
  const Placement p = placeStations(Trips{{"A", "B", "C", "D"}, {"A", "B", "X", "Y"}, {"Y", "X", "B"}});
  EXPECT_THAT(p.stations, ElementsAre("A", "B", "C", "D", "X", "Y"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C D", "DN: A B X Y", "UP: Y X B"));
}

TEST(StationOrder, AStopOutOfOrderIsOffTheLineUnderAFreeNumber) {
  // The loop's "A(2)" is taken, so the stop that does not fit becomes "A(3)" and "C" "C(2)".
  const Placement p = placeStations(Trips{{"A", "B", "C", "D", "A"}, {"B", "C", "A", "D"}, {"A", "C", "B", "D"}});
  EXPECT_THAT(p.stations, ElementsAre("A", "B", "C", "D", "A(2)"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C D A(2)", "DN: B C [A(3)] D", "DN: A [C(2)] B D"));
}

TEST(StationOrder, ATripThatSharesNothingIsReadAsItRuns) {
  const Placement p = placeStations(Trips{{"A", "B", "C"}, {"X", "Y"}, {}});
  EXPECT_THAT(p.stations, ElementsAre("A", "B", "C", "X", "Y"));
  EXPECT_THAT(shownTrips(p), ElementsAre("DN: A B C", "DN: X Y", "DN:"));
}

}  // namespace
}  // namespace kestrune::gtfs
