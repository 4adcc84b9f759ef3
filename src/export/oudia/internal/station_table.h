#pragma once
// First phase of the record conversion: the station table (station kinds, tracks with their order
// and main tracks, outer terminals), and the track each stop of the record uses.
#include "model/index.h"
#include "model/train_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune::oudia {

using model::Direction;
using model::StationIdx;
using model::TrackIdx;
using model::TypeIdx;

inline const char* directionCode(Direction d) { return d == Direction::down ? "DN" : "UP"; }

struct StationRecord {
  std::string_view name;  // into the record
  const char* scale = "Ekikibo_Ippan";
  const char* dispType = "Jikokukeisiki_Hatsu";
  std::vector<std::string> tracks;               // in platformSort order
  std::vector<std::string_view> outerTerminals;  // in code-point order, names in the record
  std::optional<TrackIdx> downMain;
  std::optional<TrackIdx> upMain;
  std::optional<std::int64_t> loopOrigin;

  std::optional<TrackIdx> mainTrack(Direction d) const { return d == Direction::down ? downMain : upMain; }
  // The position of an outer terminal in outerTerminals (the name is one of them).
  std::size_t outerIndex(std::string_view terminal) const;
};

struct StationTable {
  std::vector<StationRecord> stations;  // line order
  // The track each stop entry names, for every stop of every train (dias and trains in record
  // order, stops in running order); none for a stop off the line or one that names no platform.
  std::vector<std::optional<TrackIdx>> stopTracks;

  const StationRecord& station(StationIdx i) const { return stations[i.value()]; }
};

// Sort key of a track name: "UP" (-2), "DN" (-1), numbered tracks by number ("番線" removed,
// full-width digits read), everything else (1000); ties by text in code-point order.
std::pair<std::int64_t, std::string> platformSort(std::string_view name);

// Builds the station table from a record that passed model::checkForConversion.
StationTable buildStationTable(const model::TrainData& data);

// Renames the direction tracks "UP" and "DN" by the header's direction names (positions, and so
// the track positions already given to stops and trains, stay as they are).
void applyDirectionNames(StationTable& table, const model::TrainData& data);

// The header's text of `key` (checked to be a text when present), else `fallback`.
std::string_view headerText(const model::TrainData& data, std::string_view key, std::string_view fallback);

}  // namespace kestrune::oudia
