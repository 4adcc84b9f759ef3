/*
 * Reads a feed's stop, route and service tables into lookup structures, and answers questions from
 * them. Stops and routes need their file to be present, while services are built from up to two
 * optional files that add to the same entries. In each reader the header callback stores column
 * positions in locals that the row callback then uses, so the header has to be handled before the
 * first row. The route list feeds the grouping into lines, whose second result stays parallel to
 * that list.
 */
#include "tables.h"

#include "common/error.h"
#include "csv_table.h"
#include "times.h"

#include <fmt/format.h>

#include <array>

namespace kestrune::gtfs {

void requireFile(const Feed& feed, std::string_view file) {
  if (!feed.has(file)) throw Error(ErrorKind::input, fmt::format("フィードに {} がありません", file));
}

Stops readStops(const Feed& feed) {
  requireFile(feed, "stops.txt");
  Stops stops;
  struct Pending {
    std::size_t line;
    std::string parent;
  };
  // Parents are checked only after the whole table is read, because a stop may name a parent that
  // appears further down. The line number is kept so that the error still points at the right row.
  std::vector<Pending> parents;
  std::size_t idCol = 0, nameCol = 0;
  std::optional<std::size_t> parentCol, platformCol;
  readTable(
      feed, "stops.txt",
      [&](const Header& h) {
        idCol = h.column("stop_id");
        nameCol = h.column("stop_name");
        parentCol = h.optional("parent_station");
        platformCol = h.optional("platform_code");
      },
      [&](const Row& row) {
        const std::string_view id = row.required(idCol, "stop_id");
        StopInfo info{std::string(row[nameCol]), std::string(row[parentCol]), std::string(row[platformCol])};
        // This copy has to come before the emplace below, which moves info away.
        if (!info.parent.empty()) parents.push_back({row.line, info.parent});
        if (!stops.emplace(id, std::move(info)).second) row.fail("stop_id", fmt::format("「{}」が重複しています", id));
      });
  for (const auto& p : parents)
    if (!stops.count(p.parent))
      failAt("stops.txt", p.line, "parent_station", fmt::format("「{}」は stops.txt にありません", p.parent));
  return stops;
}

// Looks one level up only, and falls back to the stop's own name when the parent is unset, unknown
// or has no name. The result refers into stops or stop, so it must not outlive them.
const std::string& stationName(const Stops& stops, const StopInfo& stop) {
  if (!stop.parent.empty())
    if (auto it = stops.find(stop.parent); it != stops.end() && !it->second.name.empty()) return it->second.name;
  return stop.name;
}

Routes readRoutes(const Feed& feed) {
  requireFile(feed, "routes.txt");
  Routes routes;
  std::size_t idCol = 0;
  std::optional<std::size_t> shortCol, longCol, colorCol, parentCol, agencyCol;
  readTable(
      feed, "routes.txt",
      [&](const Header& h) {
        idCol = h.column("route_id");
        shortCol = h.optional("route_short_name");
        longCol = h.optional("route_long_name");
        colorCol = h.optional("route_color");
        parentCol = h.optional("jp_parent_route_id");
        agencyCol = h.optional("agency_id");
      },
      [&](const Row& row) {
        const std::string_view id = row.required(idCol, "route_id");
        // The index stores the position the route is about to take, so this must run before the
        // push_back.
        if (!routes.index.emplace(id, routes.list.size()).second)
          row.fail("route_id", fmt::format("「{}」が重複しています", id));
        routes.list.push_back({std::string(id), std::string(row[shortCol]), std::string(row[longCol]),
                               std::string(row[colorCol]), std::string(row[parentCol]), std::string(row[agencyCol])});
      });
  return routes;
}

// Routes with the same parent id share a line, and a route without a parent uses its own id.
// Routes A, B with parent A, and C give lines A and C, and the line indexes 0, 0, 1.
std::pair<std::vector<Line>, std::vector<std::size_t>> groupLines(const Routes& routes) {
  std::vector<Line> lines;
  std::unordered_map<std::string, std::size_t> byId;
  std::vector<std::size_t> lineOf;
  lineOf.reserve(routes.list.size());
  for (const Route& r : routes.list) {
    const std::string& id = r.parent.empty() ? r.id : r.parent;
    auto [it, added] = byId.emplace(id, lines.size());
    // The first route met names the line, even when it is a child listed ahead of its parent.
    if (added) lines.push_back({id, r.longName.empty() ? r.shortName : r.longName, {}, 0});
    lines[it->second].routeIds.push_back(r.id);
    lineOf.push_back(it->second);
  }
  return {std::move(lines), std::move(lineOf)};
}

// Both end dates count as running days. Bit 0 of days is Monday, so weekday has to number Monday
// as 0. A matching change overrides the calendar, and the last one wins if a day is listed twice.
bool Service::runsOn(std::int32_t day) const {
  bool runs = hasCalendar && day >= start && day <= end && (days >> weekday(day) & 1);
  for (const auto& [d, added] : changes)
    if (d == day) runs = added;
  return runs;
}

Services readServices(const Feed& feed) {
  Services services;
  if (feed.has("calendar.txt")) {
    static constexpr std::array<const char*, 7> kDays{"monday", "tuesday",  "wednesday", "thursday",
                                                      "friday", "saturday", "sunday"};
    std::size_t idCol = 0, startCol = 0, endCol = 0;
    std::array<std::size_t, 7> dayCols{};
    readTable(
        feed, "calendar.txt",
        [&](const Header& h) {
          idCol = h.column("service_id");
          for (std::size_t i = 0; i < kDays.size(); ++i) dayCols[i] = h.column(kDays[i]);
          startCol = h.column("start_date");
          endCol = h.column("end_date");
        },
        [&](const Row& row) {
          const std::string_view id = row.required(idCol, "service_id");
          Service& s = services[std::string(id)];
          // The entry may have just been created by the lookup above, so hasCalendar is what tells
          // a repeated id from a new one.
          if (s.hasCalendar) row.fail("service_id", fmt::format("「{}」が重複しています", id));
          s.hasCalendar = true;
          for (std::size_t i = 0; i < kDays.size(); ++i) {
            const std::string_view v = row[dayCols[i]];
            if (v != "0" && v != "1") row.fail(kDays[i], fmt::format("「{}」は 0 でも 1 でもありません", v));
            // Monday and Wednesday alone give 1 | 4 = 5.
            if (v == "1") s.days = static_cast<std::uint8_t>(s.days | 1u << i);
          }
          auto date = [&](std::size_t col, const char* name) {
            const auto d = parseDate(row[col]);
            if (!d) row.fail(name, fmt::format("「{}」は日付 (YYYYMMDD) ではありません", row[col]));
            // Reading d here relies on fail not returning.
            return *d;
          };
          s.start = date(startCol, "start_date");
          s.end = date(endCol, "end_date");
        });
  }
  if (feed.has("calendar_dates.txt")) {
    std::size_t idCol = 0, dateCol = 0, typeCol = 0;
    readTable(
        feed, "calendar_dates.txt",
        [&](const Header& h) {
          idCol = h.column("service_id");
          dateCol = h.column("date");
          typeCol = h.column("exception_type");
        },
        [&](const Row& row) {
          const std::string_view id = row.required(idCol, "service_id");
          const auto d = parseDate(row[dateCol]);
          if (!d) row.fail("date", fmt::format("「{}」は日付 (YYYYMMDD) ではありません", row[dateCol]));
          const std::string_view type = row[typeCol];
          if (type != "1" && type != "2")
            row.fail("exception_type", fmt::format("「{}」は 1 でも 2 でもありません", type));
          // A service absent from the calendar is created here with hasCalendar unset, so it runs
          // only on the days added.
          services[std::string(id)].changes.emplace_back(*d, type == "1");
        });
  }
  return services;
}

}  // namespace kestrune::gtfs
