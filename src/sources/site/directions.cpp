// Stage 4: closing a loop line and giving the stops on the line their directions. Pure
// functions on records: no fetching, no pauses.
#include "common/error.h"
#include "common/nearest.h"
#include "sources/site/scraper.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

namespace kestrune::sitescrape {
namespace {

namespace json = boost::json;

using StationIndexes = std::unordered_map<std::string, int64_t>;

StationIndexes stationIndexes(const json::array& stations) {
  StationIndexes out;
  int64_t i = 0;
  for (const auto& s : stations) out[std::string(s.at("name").as_string())] = i++;  // a later twin wins
  return out;
}

const int64_t* positionOf(const StationIndexes& indexes, const json::value& name) {
  if (!name.is_string()) return nullptr;
  auto it = indexes.find(std::string(name.get_string()));
  return it == indexes.end() ? nullptr : &it->second;
}

// Applies f to every train of every timetable group of a copy of `trains`.
template <class F>
json::object eachTrain(const json::object& trains, F f) {
  json::object out = trains;
  for (auto& [dia, group] : out)
    for (auto& [key, train] : group.as_object()) f(train.as_object());
  return out;
}

// The stop without its working field, keeping the order of the other keys.
json::object withoutStationDirection(const json::object& stop) {
  json::object out;
  for (const auto& [k, v] : stop)
    if (k != "stationDirection") out[k] = v;
  return out;
}

}  // namespace

void checkLoopStations(const std::optional<std::string>& loopStation, const std::optional<std::string>& loopStationPos,
                       const json::array& stations) {
  const StationIndexes indexes = stationIndexes(stations);
  auto check = [&](const std::optional<std::string>& name, const char* what) {
    if (!name || !indexes.count(*name))
      throw Error(ErrorKind::input, std::string("環状線の設定が不正です: ") + what + "「" + (name ? *name : "") +
                                        "」は路線の駅ではありません");
  };
  check(loopStation, "環状線の起点駅");
  check(loopStationPos, "起点駅の前の駅");
}

json::object loopLineFormat(const std::string& loopStation, const std::optional<std::string>& loopStationPos,
                            const json::array& stations, const json::object& trains) {
  checkLoopStations(loopStation, loopStationPos, stations);

  StationIndexes indexes = stationIndexes(stations);
  const int64_t first = indexes.at(loopStation);
  const int64_t second = indexes.at(*loopStationPos) + 1;
  const std::string copyName = loopStation + "(2)";

  json::array newStations = stations;
  json::object copy;
  copy["name"] = copyName;
  copy["loopStationIndex"] = first;
  newStations.insert(newStations.begin() + second, std::move(copy));
  indexes = stationIndexes(newStations);

  json::object newTrains = eachTrain(trains, [&](json::object& train) {
    json::array kept;
    bool hasPrevType = false, is2ndLoop = false;
    for (const auto& stopValue : train.at("timetable").as_array()) {
      const bool hasType = !stopValue.at("type").is_null();
      const bool onLine = positionOf(indexes, stopValue.at("name")) != nullptr;
      bool keep;
      if (hasType || (onLine && hasPrevType))
        keep = true;
      else if (!onLine)
        keep = !is2ndLoop;
      else {
        keep = false;
        is2ndLoop = true;
      }
      if (keep) kept.push_back(stopValue);
      hasPrevType = hasType;
    }

    // Signed positions: the neighbours are looked for on both sides of a stop.
    const auto n = static_cast<int64_t>(kept.size());
    auto keptAt = [&](int64_t k) -> json::value& { return kept[static_cast<size_t>(k)]; };  // 0 <= k < n
    for (int64_t i = 0; i < n; ++i) {
      json::object& stop = keptAt(i).as_object();
      if (stop.at("name") != json::value(loopStation)) continue;
      auto decide = [&](int64_t k) {  // true when the neighbour at k settles the name
        const int64_t* p = positionOf(indexes, keptAt(k).at("name"));
        if (!p) return false;
        if (std::llabs(second - *p) < std::llabs(first - *p)) stop["name"] = copyName;
        return true;
      };
      for (int64_t j = 1; j < n; ++j) {
        if (i - j > 0 && decide(i - j)) break;
        if (i + j < n - 1 && decide(i + j)) break;
      }
    }
    train["timetable"] = std::move(kept);
  });

  json::object out;
  out["stations"] = std::move(newStations);
  out["trains"] = std::move(newTrains);
  return out;
}

json::object addDirection(const json::array& stations, const json::object& trains) {
  const StationIndexes indexes = stationIndexes(stations);
  // station name -> tab position -> {UP count, DN count}
  std::unordered_map<std::string, std::map<int64_t, std::pair<int64_t, int64_t>>> stationDirections;

  auto count = [&](const json::object& stop, bool down) {
    const json::value* tab = stop.if_contains("stationDirection");
    if (!tab || tab->is_null()) return;
    auto& counters = stationDirections[std::string(stop.at("name").as_string())][tab->to_number<int64_t>()];
    (down ? counters.second : counters.first) += 1;
  };

  json::object out = eachTrain(trains, [&](json::object& train) {
    json::array& timetable = train.at("timetable").as_array();
    std::vector<json::object*> onLine;
    std::vector<int64_t> positions;
    for (auto& stop : timetable) {
      if (const int64_t* p = positionOf(indexes, stop.at("name"))) {
        onLine.push_back(&stop.as_object());
        positions.push_back(*p);
      }
    }

    for (size_t k = 1; k < onLine.size(); ++k) {
      if (positions[k - 1] == positions[k]) continue;
      const bool down = positions[k - 1] < positions[k];
      (*onLine[k - 1])["direction"] = down ? "DN" : "UP";
      (*onLine[k])["direction"] = down ? "DN" : "UP";
      count(*onLine[k - 1], down);
      count(*onLine[k], down);
    }

    // Distances are counted among the train's stops on the line.
    for (size_t k = 0; k < onLine.size(); ++k) {
      if (!onLine[k]->at("direction").is_null()) continue;
      const auto from =
          nearest::outward(k, onLine.size(), [&](size_t j) { return !onLine[j]->at("direction").is_null(); });
      if (from) (*onLine[k])["direction"] = onLine[*from]->at("direction");
    }
  });

  out = eachTrain(out, [&](json::object& train) {
    json::array& timetable = train.at("timetable").as_array();
    for (auto& stopValue : timetable) {
      json::object& stop = stopValue.as_object();
      const json::value* tab = stop.if_contains("stationDirection");
      if (stop.at("direction").is_null() && positionOf(indexes, stop.at("name")) && tab && !tab->is_null()) {
        auto station = stationDirections.find(std::string(stop.at("name").as_string()));
        if (station != stationDirections.end()) {
          auto counters = station->second.find(tab->to_number<int64_t>());
          if (counters != station->second.end())
            stop["direction"] = counters->second.second > counters->second.first ? "DN" : "UP";
        }
      }
      stopValue = withoutStationDirection(stop);
    }
  });

  json::object result;
  result["trains"] = std::move(out);
  return result;
}

}  // namespace kestrune::sitescrape
