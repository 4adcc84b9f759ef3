#pragma once
// First phase of the record conversion: the station table (station kinds, tracks with their order
// and main tracks, outer terminals), plus the record-access helpers that all three phases share.
#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"

namespace kestrune::oudia {

// Hash that lets unordered maps keyed by std::string be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

enum class Direction { down, up };  // "DN" (line order) and "UP" (reverse)
inline const char* directionCode(Direction d) { return d == Direction::down ? "DN" : "UP"; }

// Position of a station in line order.
using StationIndex = std::uint32_t;
// Position of a track in its station's sorted track list; a station or stop without one holds
// none (written "-").
using TrackIndex = std::uint32_t;

struct StationRecord {
  std::string name;
  std::string scale = "Ekikibo_Ippan";
  std::string dispType = "Jikokukeisiki_Hatsu";
  std::vector<std::string> tracks;          // in platformSort order
  std::vector<std::string> outerTerminals;  // in code-point order
  std::optional<TrackIndex> downMain;
  std::optional<TrackIndex> upMain;
  std::optional<int64_t> loopOrigin;
  TextMap<std::size_t> outerIndex;  // outer-terminal name -> position in outerTerminals

  std::optional<TrackIndex> mainTrack(Direction d) const { return d == Direction::down ? downMain : upMain; }
};

// What the station walk learnt about one stop entry, kept for the train splitting so that it
// need not look the stop up again.
struct StopRef {
  std::optional<StationIndex> station;  // none for a stop off the line
  std::optional<TrackIndex> track;      // the platform the stop names, none when it names none
  Direction direction = Direction::down;
};

struct StationTable {
  std::vector<StationRecord> stations;  // line order
  TextMap<StationIndex> index;          // station name -> line position
  // Every stop entry of every train, dias and trains in map order, stops in running order.
  std::vector<StopRef> stops;

  // Line position of a station name, or nullopt for a stop off the line.
  std::optional<StationIndex> position(std::string_view name) const {
    auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
};

// Sort key of a track name: "UP" (-2), "DN" (-1), numbered tracks by number ("番線" removed,
// full-width digits read), everything else (1000); ties by text in code-point order.
std::pair<int64_t, std::string> platformSort(std::string_view name);

// Builds the station table from the record's stations and all trains of all dias. Checks the
// record's shape on the way (station list, train and stop kinds, directions of stops on the line,
// platform texts) and throws kestrune::Error naming the dia, train and station at fault.
StationTable buildStationTable(const boost::json::array& stations, const boost::json::object& trains);

// Renames the direction tracks "UP" and "DN" by the header's direction names (positions, and so
// the track positions already given to stops and trains, stay as they are).
void applyDirectionNames(StationTable& table, const boost::json::object& railwayData);

// ---- record access shared by the phases -------------------------------------------------------
namespace record {

// Where an item stands in the record, for error messages. Empty parts are left out.
struct Where {
  std::string_view dia;
  std::string_view train;    // train number (or its key when the number is unusable)
  std::string_view station;  // stop or station name
};

[[noreturn]] void fail(ErrorKind kind, const Where& where, std::string_view message);

// Short description of a JSON value's kind for messages ("null", "数値", ...).
const char* kindName(const boost::json::value& v);

// The train's number as text for messages: the number when it is a text, else the train key.
std::string_view trainLabel(const boost::json::object& train, std::string_view key);

const boost::json::value& require(const boost::json::object& obj, std::string_view key, const Where& where,
                                  std::string_view owner);
const boost::json::object& requireObject(const boost::json::value& v, const Where& where, std::string_view what);
const boost::json::array& requireArray(const boost::json::value& v, const Where& where, std::string_view what);
const boost::json::string& requireString(const boost::json::value& v, const Where& where, std::string_view what);

// The members of a stop entry that the converter reads, found in one pass over the entry
// (nullptr for an absent key).
struct StopFields {
  const boost::json::value* name = nullptr;
  const boost::json::value* direction = nullptr;
  const boost::json::value* arr = nullptr;
  const boost::json::value* dep = nullptr;
  const boost::json::value* platform = nullptr;
  const boost::json::value* type = nullptr;
  const boost::json::value* stopType = nullptr;
};
StopFields scanStop(const boost::json::object& stop);

// The direction of a stop on the line; throws when it is neither "DN" nor "UP".
Direction stopDirection(const StopFields& stop, const Where& where);

// The stop's platform text when it names one (present, not null, not empty); throws when it is
// present and neither null nor a text.
std::optional<std::string_view> stopPlatform(const StopFields& stop, const Where& where);

// A train's timetable: a non-empty list (the stops are checked one by one by the caller).
const boost::json::array& trainTimetable(const boost::json::object& train, const Where& where);

// Checks the train keys the document needs: a text `number`, `destination`, and a `note` that is
// null or a list of texts.
void checkTrainFields(const boost::json::object& train, const Where& where);

}  // namespace record

}  // namespace kestrune::oudia
