#pragma once
// The small files of a feed, read whole and checked: stops, routes, the services of calendar.txt
// and calendar_dates.txt, and the grouping of routes into lines.
#include "sources/gtfs/feed.h"
#include "sources/gtfs/gtfs.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune::gtfs {

// Fails with a KeyError naming the file when the feed lacks it.
void requireFile(const Feed& feed, std::string_view file);

struct StopInfo {
  std::string name;
  std::string parent;  // parent_station (a stop_id of stops.txt), or empty
  std::string platform;
};
using Stops = std::unordered_map<std::string, StopInfo>;
// stops.txt; every parent_station must be a stop of the file.
Stops readStops(const Feed& feed);
// The name of a stop's station: its parent's stop_name, else its own.
const std::string& stationName(const Stops& stops, const StopInfo& stop);

struct Route {
  std::string id, shortName, longName, color, parent;
};
struct Routes {
  std::vector<Route> list;
  std::unordered_map<std::string, std::size_t> index;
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
using Services = std::unordered_map<std::string, Service>;
// calendar.txt and calendar_dates.txt; either may be missing.
Services readServices(const Feed& feed);

}  // namespace kestrune::gtfs
