/*
 * Builds the station table in two walks over the trains. The first counts track use per station
 * and direction, notes outer terminals and stores for each stop its track's place in order of
 * first sighting. Each station's tracks are then sorted and its main ones picked, and the second
 * walk turns the stored places into sorted positions. Both walks must visit dias, trains and stops
 * in the same order, since stopTracks is matched to stops by count alone. Direction tracks keep
 * their codes until applyDirectionNames, because platformSort ranks them by these.
 */
#include "station_table.h"

#include "text/unicode.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kestrune::oudia {

// A binary search, which relies on finishStation leaving outerTerminals sorted and without
// duplicates. A name not in the list would give the place where it would be inserted, not an
// error.
std::size_t StationRecord::outerIndex(std::string_view terminal) const {
  return static_cast<std::size_t>(std::lower_bound(outerTerminals.begin(), outerTerminals.end(), terminal) -
                                  outerTerminals.begin());
}

std::pair<std::int64_t, std::string> platformSort(std::string_view name) {
  // "3番線" gives {3, "3"}, the same key as "3". A name that is just "番線" leaves an empty text,
  // which skips the digit loop and gets rank 1000 instead of 0.
  std::string text = unicode::replaceAll(name, "番線", "");
  if (!text.empty()) {
    const std::u32string cps = unicode::decode(text);
    bool digits = true;
    std::int64_t value = 0;
    for (char32_t cp : cps) {
      const int d = unicode::digitValue(cp);
      if (d < 0) {
        digits = false;
        break;
      }
      // Saturate: a number this large only needs to sort after every realistic track number.
      if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10)
        value = std::numeric_limits<std::int64_t>::max();
      else
        value = value * 10 + d;
    }
    if (digits) return {value, std::move(text)};
  }
  if (text == "UP") return {-2, std::move(text)};
  if (text == "DN") return {-1, std::move(text)};
  return {1000, std::move(text)};
}

namespace {

struct TrackCount {
  std::string_view name;
  std::array<std::int64_t, 2> count{0, 0};  // DN, UP
  std::uint32_t sorted = 0;                 // position in the sorted track list
};

// What the trains tell of one station.
struct Statistics {
  std::vector<TrackCount> tracks;  // order of first sighting; a station has few, so a linear search
  std::vector<std::string_view> outer;

  std::uint32_t trackSlot(std::string_view name) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].name == name) return static_cast<std::uint32_t>(i);
    tracks.push_back({name});
    return static_cast<std::uint32_t>(tracks.size() - 1);
  }
};

void markMajor(StationRecord& s) {
  s.scale = "Ekikibo_Syuyou";
  s.dispType = "Jikokukeisiki_Hatsuchaku";
}

// The platform a stop names: a text that is not empty (the checks leave null or a text).
std::optional<std::string_view> platformOf(const model::TrainData& data, const model::Stop& stop) {
  if (!stop.platform.isText() || stop.platform.size() == 0) return std::nullopt;
  return data.text(stop.platform);
}

// Counts the tracks each train uses and notes the outer terminals it comes from or goes to.
void countTrain(const model::TrainData& data, const model::Train& train, StationTable& table,
                std::vector<Statistics>& stats) {
  const std::vector<model::Stop>& timetable = train.timetable;
  std::optional<std::size_t> first, last;  // indices in timetable of the first / last stop on the line
  for (std::size_t i = 0; i < timetable.size(); ++i) {
    const model::Stop& stop = timetable[i];
    // Added before the check for a station, so that a stop off the line gets an empty entry too
    // and the list keeps one entry per stop.
    std::optional<TrackIdx>& track = table.stopTracks.emplace_back();
    if (!stop.station) continue;
    if (!first) first = i;
    last = i;
    const Direction dir = *data.direction(stop);
    const std::optional<std::string_view> platform = platformOf(data, stop);
    Statistics& st = stats[stop.station->value()];
    // A stop without a platform is counted under "DN" or "UP", so such a code can become a track,
    // even the main one, while the stop's own entry stays empty.
    const std::uint32_t slot = st.trackSlot(platform.value_or(directionCode(dir)));
    ++st.tracks[slot].count[dir == Direction::down ? 0 : 1];
    // For now the track's place in the order of first sighting; made a sorted position later.
    if (platform) track = TrackIdx(slot);
  }
  if (!first) return;  // never on the line
  const StationIdx originRoot = *timetable[*first].station;
  // With stops X, A, B of which only A and B are on the line, first is 1 and X becomes an outer
  // terminal of A. Other stops off the line are not noted.
  if (*first != 0) stats[originRoot.value()].outer.push_back(data.text(timetable.front().name));
  markMajor(table.stations[originRoot.value()]);
  const StationIdx terminalRoot = *timetable[*last].station;
  if (*last != timetable.size() - 1) stats[terminalRoot.value()].outer.push_back(data.text(timetable.back().name));
  markMajor(table.stations[terminalRoot.value()]);
}

// The station's sorted tracks, its main track of each direction and its outer terminals.
void finishStation(StationRecord& s, Statistics& st) {
  if (!st.tracks.empty()) {
    // The comparisons are strict, so on equal counts the track seen first wins; a direction
    // without trains also gets the first one seen.
    std::size_t down = 0, up = 0;
    for (std::size_t i = 1; i < st.tracks.size(); ++i) {
      if (st.tracks[i].count[0] > st.tracks[down].count[0]) down = i;
      if (st.tracks[i].count[1] > st.tracks[up].count[1]) up = i;
    }
    std::vector<std::pair<std::pair<std::int64_t, std::string>, std::size_t>> keyed;
    keyed.reserve(st.tracks.size());
    for (std::size_t i = 0; i < st.tracks.size(); ++i) keyed.emplace_back(platformSort(st.tracks[i].name), i);
    // "3" and "3番線" share a key; the stable sort keeps them in order of first sighting.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < keyed.size(); ++k) {
      const std::size_t i = keyed[k].second;
      const TrackIdx sorted(static_cast<std::uint32_t>(k));
      if (i == down) s.downMain = sorted;
      if (i == up) s.upMain = sorted;
      // Leads from the place of first sighting to the sorted one: tracks seen as "2", "DN", "1"
      // sort to "DN", "1", "2", so their sorted fields become 2, 0, 1.
      st.tracks[i].sorted = sorted.value();
      s.tracks.emplace_back(st.tracks[i].name);
    }
  }
  std::sort(st.outer.begin(), st.outer.end());
  st.outer.erase(std::unique(st.outer.begin(), st.outer.end()), st.outer.end());
  s.outerTerminals = std::move(st.outer);
}

}  // namespace

StationTable buildStationTable(const model::TrainData& data) {
  StationTable table;
  table.stations.reserve(data.stations.size());
  for (const model::Station& entry : data.stations) {
    StationRecord& s = table.stations.emplace_back();
    s.name = data.text(entry.name);
    s.loopOrigin = data.integer(entry.loopStationIndex);
  }
  std::size_t stops = 0;
  for (const model::Dia& dia : data.dias)
    for (const model::Train& train : dia.trains) stops += train.timetable.size();
  table.stopTracks.reserve(stops);

  std::vector<Statistics> stats(table.stations.size());
  for (const model::Dia& dia : data.dias)
    for (const model::Train& train : dia.trains) countTrain(data, train, table, stats);

  // Set after the trains are counted, since markMajor may have given the end stations another
  // display type. The record needs at least one station here; with exactly one, the settings of
  // the last station win.
  StationRecord& firstStation = table.stations.front();
  firstStation.scale = "Ekikibo_Syuyou";
  firstStation.dispType = "Jikokukeisiki_NoboriChaku";
  StationRecord& lastStation = table.stations.back();
  lastStation.scale = "Ekikibo_Syuyou";
  lastStation.dispType = "Jikokukeisiki_KudariChaku";

  for (std::size_t p = 0; p < table.stations.size(); ++p) finishStation(table.stations[p], stats[p]);

  std::size_t k = 0;
  for (const model::Dia& dia : data.dias)
    for (const model::Train& train : dia.trains)
      for (const model::Stop& stop : train.timetable) {
        std::optional<TrackIdx>& track = table.stopTracks[k++];
        if (track) track = TrackIdx(stats[stop.station->value()].tracks[track->value()].sorted);
      }
  return table;
}

std::string_view headerText(const model::TrainData& data, std::string_view key, std::string_view fallback) {
  const model::Field f = data.headerValue(key);
  return f.isText() ? data.text(f) : fallback;
}

void applyDirectionNames(StationTable& table, const model::TrainData& data) {
  const std::string_view down = headerText(data, "ascendingDirectionName", "下り");
  const std::string_view up = headerText(data, "descendingDirectionName", "上り");
  for (StationRecord& s : table.stations)
    for (std::string& track : s.tracks) {
      // The else keeps a track just renamed from "UP" from being renamed again should its new name
      // be "DN".
      if (track == "UP")
        track = up;
      else if (track == "DN")
        track = down;
    }
}

}  // namespace kestrune::oudia
