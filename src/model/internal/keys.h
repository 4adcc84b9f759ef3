#pragma once
// The keys each entity interprets, numbered as the entity's layout bytes number them.
#include <array>
#include <string_view>

namespace kestrune::model::keys {

enum RecordKey : char { railwayData, stations, trains, types };
inline constexpr std::array<std::string_view, 4> recordNames{"railwayData", "stations", "trains", "types"};

enum StationKey : char { stationName, loopStationIndex };
inline constexpr std::array<std::string_view, 2> stationNames{"name", "loopStationIndex"};

enum TrainKey : char { number, destination, trainName, car, note, timetable };
inline constexpr std::array<std::string_view, 6> trainNames{"number", "destination", "name",
                                                            "car",    "note",        "timetable"};

enum StopKey : char { stopName, direction, arr, dep, platform, type, stopType };
inline constexpr std::array<std::string_view, 7> stopNames{"name",     "direction", "arr",     "dep",
                                                           "platform", "type",      "stopType"};

enum TypeKey : char { shortName, colorCode };
inline constexpr std::array<std::string_view, 2> typeNames{"short", "colorCode"};

// The number of `key` in `names`, or -1.
template <std::size_t N>
int find(const std::array<std::string_view, N>& names, std::string_view key) {
  // The first character and the length tell most keys apart without a comparison of the text.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i].size() == key.size() && !key.empty() && names[i][0] == key[0] && names[i] == key)
      return static_cast<int>(i);
  return -1;
}

}  // namespace kestrune::model::keys
