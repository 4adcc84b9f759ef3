// Stage 4: closing a loop line and giving the stops on the line their directions. Pure
// functions on the stages' structures: no fetching, no pauses.
#include "common/error.h"
#include "common/nearest.h"
#include "sources/site/scraper.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

namespace kestrune::sitescrape {
namespace {

using StationIndexes = std::unordered_map<std::string, int64_t>;

StationIndexes stationIndexes(const Stations& stations) {
  StationIndexes out;
  int64_t i = 0;
  for (const auto& s : stations) out[s.name] = i++;  // a later twin wins
  return out;
}

const int64_t* positionOf(const StationIndexes& indexes, const std::string& name) {
  auto it = indexes.find(name);
  return it == indexes.end() ? nullptr : &it->second;
}

// The stops of a train that stay when a loop line is closed: a stop the station timetables did
// not list, on the line and not after a listed one, starts the second round; the stops off the
// line after it go too.
std::vector<TrainStop> firstRound(const std::vector<TrainStop>& timetable, const StationIndexes& indexes) {
  std::vector<TrainStop> kept;
  bool hasPrevType = false, is2ndLoop = false;
  for (const auto& stop : timetable) {
    const bool hasType = stop.type.has_value();
    const bool onLine = positionOf(indexes, stop.name) != nullptr;
    bool keep;
    if (hasType || (onLine && hasPrevType))
      keep = true;
    else if (!onLine)
      keep = !is2ndLoop;
    else {
      keep = false;
      is2ndLoop = true;
    }
    if (keep) kept.push_back(stop);
    hasPrevType = hasType;
  }
  return kept;
}

// Renames a stop at the loop station to its copy when its nearest neighbour on the line (looked
// for on both sides, the first and last stops never consulted) is nearer the copy's place.
void nameCopies(std::vector<TrainStop>& kept, const std::string& loopStation, const std::string& copyName,
                const StationIndexes& indexes, int64_t first, int64_t second) {
  // Signed positions: the neighbours are looked for on both sides of a stop.
  const auto n = static_cast<int64_t>(kept.size());
  auto keptAt = [&](int64_t k) -> TrainStop& { return kept[static_cast<size_t>(k)]; };  // 0 <= k < n
  for (int64_t i = 0; i < n; ++i) {
    TrainStop& stop = keptAt(i);
    if (stop.name != loopStation) continue;
    auto decide = [&](int64_t k) {  // true when the neighbour at k settles the name
      const int64_t* p = positionOf(indexes, keptAt(k).name);
      if (!p) return false;
      if (std::llabs(second - *p) < std::llabs(first - *p)) stop.name = copyName;
      return true;
    };
    for (int64_t j = 1; j < n; ++j) {
      if (i - j > 0 && decide(i - j)) break;
      if (i + j < n - 1 && decide(i + j)) break;
    }
  }
}

// station name -> tab position -> {UP count, DN count}
using DirectionVotes = std::unordered_map<std::string, std::map<int64_t, std::pair<int64_t, int64_t>>>;

// Gives the train's stops on the line the direction between each pair of neighbours, fills the
// rest from the nearest one that has a direction, and counts each listed stop's vote.
void pairDirections(std::vector<TrainStop>& timetable, const StationIndexes& indexes, DirectionVotes& votes) {
  std::vector<TrainStop*> onLine;
  std::vector<int64_t> positions;
  for (auto& stop : timetable) {
    if (const int64_t* p = positionOf(indexes, stop.name)) {
      onLine.push_back(&stop);
      positions.push_back(*p);
    }
  }
  auto count = [&](const TrainStop& stop, bool down) {
    if (!stop.stationDirection) return;
    auto& counters = votes[stop.name][*stop.stationDirection];
    (down ? counters.second : counters.first) += 1;
  };
  for (size_t k = 1; k < onLine.size(); ++k) {
    if (positions[k - 1] == positions[k]) continue;
    const bool down = positions[k - 1] < positions[k];
    onLine[k - 1]->direction = down ? "DN" : "UP";
    onLine[k]->direction = down ? "DN" : "UP";
    count(*onLine[k - 1], down);
    count(*onLine[k], down);
  }
  // Distances are counted among the train's stops on the line.
  for (size_t k = 0; k < onLine.size(); ++k) {
    if (onLine[k]->direction) continue;
    const auto from = nearest::outward(k, onLine.size(), [&](size_t j) { return onLine[j]->direction.has_value(); });
    if (from) onLine[k]->direction = onLine[*from]->direction;
  }
}

// A stop on the line still without a direction takes the majority of its station's tab (a tie
// gives "UP"); the working field goes.
void voteDirections(std::vector<TrainStop>& timetable, const StationIndexes& indexes, const DirectionVotes& votes) {
  for (auto& stop : timetable) {
    if (!stop.direction && positionOf(indexes, stop.name) && stop.stationDirection) {
      auto station = votes.find(stop.name);
      if (station != votes.end()) {
        auto counters = station->second.find(*stop.stationDirection);
        if (counters != station->second.end())
          stop.direction = counters->second.second > counters->second.first ? "DN" : "UP";
      }
    }
    stop.stationDirection.reset();
  }
}

}  // namespace

void checkLoopStations(const std::optional<std::string>& loopStation, const std::optional<std::string>& loopStationPos,
                       const Stations& stations) {
  const StationIndexes indexes = stationIndexes(stations);
  auto check = [&](const std::optional<std::string>& name, const char* what) {
    if (!name || !indexes.count(*name))
      throw Error(ErrorKind::input, std::string("環状線の設定が不正です: ") + what + "「" + (name ? *name : "") +
                                        "」は路線の駅ではありません");
  };
  check(loopStation, "環状線の起点駅");
  check(loopStationPos, "起点駅の前の駅");
}

LoopLine loopLineFormat(const std::string& loopStation, const std::optional<std::string>& loopStationPos,
                        const Stations& stations, const TrainDia& trains) {
  checkLoopStations(loopStation, loopStationPos, stations);

  StationIndexes indexes = stationIndexes(stations);
  const int64_t first = indexes.at(loopStation);
  const int64_t second = indexes.at(*loopStationPos) + 1;
  const std::string copyName = loopStation + "(2)";

  LoopLine out{stations, trains};
  Station copy;
  copy.name = copyName;
  copy.loopStationIndex = first;
  out.stations.insert(out.stations.begin() + second, std::move(copy));
  indexes = stationIndexes(out.stations);

  for (auto& [key, train] : out.trains.trains) {
    train.timetable = firstRound(train.timetable, indexes);
    nameCopies(train.timetable, loopStation, copyName, indexes, first, second);
  }
  return out;
}

TrainDia addDirection(const Stations& stations, const TrainDia& trains) {
  const StationIndexes indexes = stationIndexes(stations);
  DirectionVotes votes;
  TrainDia out = trains;
  for (auto& [key, train] : out.trains) pairDirections(train.timetable, indexes, votes);
  for (auto& [key, train] : out.trains) voteDirections(train.timetable, indexes, votes);
  return out;
}

}  // namespace kestrune::sitescrape
