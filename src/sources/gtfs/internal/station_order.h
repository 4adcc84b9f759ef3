#pragma once
// The line's station order from the trips' sequences of stations.
//
// A trip's k-th visit of a station (k >= 2) is a station of its own, named "NAME(k)". The trips
// are taken by falling number of stops (ties in their given order): the first is read as it runs
// and sets the direction "DN". Each other trip is read the way (as it runs, or reversed: "UP")
// in which more of its stops follow the order found so far, matched by the longest common
// subsequence of station names (so a trip that visits a loop's station once may stop at its
// second visit); a trip that matches fewer than two stops either way waits until the order has
// grown, and is read as it runs when nothing more can be learnt. Its stops join the relation
// "comes before" one after another: a stop that the order has elsewhere, or whose edge from the
// last stop kept would close a cycle, does not fit: it is off the line, named "NAME(n)" with the
// lowest n >= 2 that no station of the line carries. The order is the topological order of the
// relation, stations taken in the order they joined it where the relation leaves a choice.
#include <string>
#include <vector>

namespace kestrune::gtfs {

struct PlacedTrip {
  bool up = false;         // read reversed: its stops run against the line's order
  std::vector<int> stops;  // each stop's name, an index into Placement::labels, in the trip's order
  std::vector<bool> onLine;
};

struct Placement {
  std::vector<std::string> labels;  // the names the stops carry
  std::vector<int> stations;        // the line's stations in order, indices into labels
  std::vector<PlacedTrip> trips;    // in the order given
};

// `trips`: each trip's stations in its own order, as indices into `names` (no station twice in a
// row).
Placement placeStations(const std::vector<std::vector<int>>& trips, const std::vector<std::string>& names);

}  // namespace kestrune::gtfs
