#pragma once
// The small files of a feed, read whole and checked: stops, routes, the services of calendar.txt
// and calendar_dates.txt, and the grouping of routes into lines.
#include "sources/gtfs/feed.h"
#include "sources/gtfs/gtfs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune::gtfs {

// Fails with an input error naming the file when the feed lacks it.
void requireFile(const Feed& feed, std::string_view file);

struct StopInfo {
  std::string name;
  std::string parent;  // parent_station (a stop_id of stops.txt), or empty
  std::string platform;
};
// Looked up by the fields of a row without making a string of each.
struct TextHash {
  using is_transparent = void;
  // FNV-1a: ids are short, and one is looked up for nearly every row of stop_times.txt.
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
  }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

using Stops = TextMap<StopInfo>;

// A read-only index of a map's entries by their keys, for the lookups of every row of a large
// file: open addressing in one array, each slot with its key's hash.
template <class V>
class FlatIndex {
 public:
  explicit FlatIndex(TextMap<V>& map) {
    std::size_t size = 16;
    while (size < map.size() * 2) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (auto& [key, value] : map) {
      const std::size_t h = TextHash()(key);
      std::size_t i = h & mask_;
      while (slots_[i].value) i = (i + 1) & mask_;
      slots_[i] = {h, key, &value};
    }
  }
  V* find(std::string_view key) const {
    const std::size_t h = TextHash()(key);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.value) return nullptr;
      if (s.hash == h && s.key == key) return s.value;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view key;
    V* value = nullptr;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};
// stops.txt; every parent_station must be a stop of the file.
Stops readStops(const Feed& feed);
// The name of a stop's station: its parent's stop_name, else its own.
const std::string& stationName(const Stops& stops, const StopInfo& stop);

struct Route {
  std::string id, shortName, longName, color, parent, agency;
};
struct Routes {
  std::vector<Route> list;
  TextMap<std::size_t> index;
};
Routes readRoutes(const Feed& feed);

// The lines of the routes (trip counts zero) and the line of each route (by its index in routes).
std::pair<std::vector<Line>, std::vector<std::size_t>> groupLines(const Routes& routes);

struct Service {
  bool hasCalendar = false;
  std::uint8_t days = 0;  // bit 0 Monday ... bit 6 Sunday
  std::int32_t start = 0, end = 0;
  std::vector<std::pair<std::int32_t, bool>> changes;  // calendar_dates: a day added (true) or removed
  bool runsOn(std::int32_t day) const;
};
using Services = TextMap<Service>;
// calendar.txt and calendar_dates.txt; either may be missing.
Services readServices(const Feed& feed);

}  // namespace kestrune::gtfs
