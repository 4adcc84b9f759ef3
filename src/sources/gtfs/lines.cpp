// The lines of a feed and what the feed says of itself.
#include "common/error.h"
#include "csv_table.h"
#include "sources/gtfs/gtfs.h"
#include "tables.h"
#include "times.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace kestrune::gtfs {

std::vector<Line> listLines(const Feed& feed) {
  const Routes routes = readRoutes(feed);
  auto grouped = groupLines(routes);
  std::vector<Line>& lines = grouped.first;
  const std::vector<std::size_t>& lineOf = grouped.second;
  requireFile(feed, "trips.txt");
  std::size_t routeCol = 0;
  readTable(
      feed, "trips.txt", [&](const Header& h) { routeCol = h.column("route_id"); },
      [&](const Row& row) {
        const std::string_view route = row.required(routeCol, "route_id");
        const auto it = routes.index.find(route);
        if (it == routes.index.end()) row.fail("route_id", fmt::format("「{}」は routes.txt にありません", route));
        ++lines[lineOf[it->second]].tripCount;
      });
  return lines;
}

std::string FeedInfo::origin() const {
  if (!publisherName.empty()) return "GTFS: " + publisherName;
  std::string joined;
  for (const auto& name : agencyNames) joined += (joined.empty() ? "" : "・") + name;
  return "GTFS: " + joined;
}

// The agency ids of the line's routes; none: every agency (a route without agency_id, an unknown
// line, or a routes.txt that cannot be read).
std::optional<std::unordered_set<std::string>> agenciesOfLine(const Feed& feed, std::string_view lineId) {
  if (lineId.empty()) return std::nullopt;
  try {
    const Routes routes = readRoutes(feed);
    std::unordered_set<std::string> ids;
    for (const Route& r : routes.list) {
      if ((r.parent.empty() ? r.id : r.parent) != lineId) continue;
      if (r.agency.empty()) return std::nullopt;
      ids.insert(r.agency);
    }
    if (ids.empty()) return std::nullopt;
    return ids;
  } catch (const Error&) {
    return std::nullopt;
  }
}

namespace {

// A file that only describes the feed: one that cannot be read leaves its part empty.
void readLeniently(const Feed& feed, std::string_view file, const std::function<void(const Header&)>& onHeader,
                   const std::function<void(const Row&)>& onRow) {
  if (!feed.has(file)) return;
  try {
    readTable(feed, file, onHeader, onRow);
  } catch (const Error&) {
  }
}

// The publisher, the version and the dates of feed_info.txt: its rows are read until one names a
// publisher.
void readFeedInfo(const Feed& feed, FeedInfo& info) {
  std::optional<std::size_t> nameCol, urlCol, versionCol, startCol, endCol;
  readLeniently(
      feed, "feed_info.txt",
      [&](const Header& h) {
        nameCol = h.optional("feed_publisher_name");
        urlCol = h.optional("feed_publisher_url");
        versionCol = h.optional("feed_version");
        startCol = h.optional("feed_start_date");
        endCol = h.optional("feed_end_date");
      },
      [&](const Row& row) {
        if (!info.publisherName.empty()) return;
        info.publisherName = row[nameCol];
        info.publisherUrl = row[urlCol];
        info.version = row[versionCol];
        if (parseDate(row[startCol])) info.firstDate = row[startCol];
        if (parseDate(row[endCol])) info.lastDate = row[endCol];
      });
}

// The names of the agencies that run the line (every agency when that is not known), once each.
void readAgencies(const Feed& feed, std::string_view lineId, FeedInfo& info) {
  const auto lineAgencies = agenciesOfLine(feed, lineId);
  std::optional<std::size_t> agencyCol, agencyIdCol;
  std::unordered_set<std::string> seen;
  readLeniently(
      feed, "agency.txt",
      [&](const Header& h) {
        agencyCol = h.optional("agency_name");
        agencyIdCol = h.optional("agency_id");
      },
      [&](const Row& row) {
        if (lineAgencies && agencyIdCol && !lineAgencies->contains(std::string(row[agencyIdCol]))) return;
        const std::string name(row[agencyCol]);
        if (!name.empty() && seen.insert(name).second) info.agencyNames.push_back(name);
      });
}

// The first and last dates that feed_info.txt leaves out, from the days the services run.
void readServiceDates(const Feed& feed, FeedInfo& info) {
  if (!info.firstDate.empty() && !info.lastDate.empty()) return;
  try {
    std::optional<std::int32_t> first, last;
    auto cover = [&](std::int32_t day) {
      first = std::min(first.value_or(day), day);
      last = std::max(last.value_or(day), day);
    };
    for (const auto& [id, service] : readServices(feed)) {
      if (service.hasCalendar) {
        cover(service.start);
        cover(service.end);
      }
      for (const auto& [day, added] : service.changes)
        if (added) cover(day);
    }
    if (first && info.firstDate.empty()) info.firstDate = dateText(*first);
    if (last && info.lastDate.empty()) info.lastDate = dateText(*last);
  } catch (const Error&) {
  }
}

}  // namespace

FeedInfo describe(const Feed& feed, std::string_view lineId) {
  FeedInfo info;
  readFeedInfo(feed, info);
  readAgencies(feed, lineId, info);
  readServiceDates(feed, info);
  return info;
}

}  // namespace kestrune::gtfs
