#pragma once
// The GTFS / GTFS-JP source: the lines of a feed, what the feed says of itself, and one line's
// trips on chosen dates as a TrainData record.
#include "common/cancel.h"
#include "common/progress.h"
#include "model/train_data.h"
#include "sources/gtfs/feed.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::gtfs {

// A line: the routes that share a jp_parent_route_id (the line's id is that value), or one route
// without one (the line's id is its route_id).
struct Line {
  std::string id;
  std::string name;  // the first route's long name, else its short name
  std::vector<std::string> routeIds;
  std::size_t tripCount = 0;  // trips of the line, on any date
};

// The lines in the order of their first route in routes.txt. Reads routes.txt and trips.txt;
// throws kestrune::Error as load() does for those files.
std::vector<Line> listLines(const Feed& feed);

// What the feed says of itself (feed_info.txt, agency.txt: read leniently, never failing) and
// the dates its calendars cover.
struct FeedInfo {
  std::string publisherName;             // feed_publisher_name
  std::string publisherUrl;              // feed_publisher_url
  std::string version;                   // feed_version
  std::vector<std::string> agencyNames;  // agency_name, in order, without repeats (see describe)
  std::string firstDate, lastDate;       // YYYYMMDD; empty when no calendar gives one
  // "GTFS: " and the publisher, else the agencies joined by "・" (the record's source text).
  std::string origin() const;
};
// With a line id, the agencies are those that run the line's routes (all of them when a route
// names none, as a feed of one agency may).
FeedInfo describe(const Feed& feed, std::string_view lineId = {});

// The record of line `lineId` on each of `dates` (YYYYMMDD, one dia each, in the order given;
// a date given twice counts once). Streams stop_times.txt and keeps only the rows of the line's
// trips. Reports its stages and what it found on `progress`, and looks at `cancel` (when given)
// while it reads. Throws kestrune::Error:
// - kind file when a file cannot be read; kind input for a missing file or column;
// - kind input for a row whose field is malformed or names an id the feed lacks, naming the
//   file, the line and the field; for a date that is no date, or on which no trip of the line runs.
model::TrainData load(const Feed& feed, const std::string& lineId, const std::vector<std::string>& dates,
                      progress::Sink& progress, const cancel::Token* cancel = nullptr);

}  // namespace kestrune::gtfs
