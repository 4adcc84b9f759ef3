#pragma once
// The shell's thin calls into the two fetching sources for the page's lists, and their entries of
// the source table.
// Each call checks the settings the source needs (a missing setting is an error naming it) and
// then runs the source. Errors propagate as kestrune::Error; the driver and the page operations
// report them.
#include "common/progress.h"
#include "model/train_data.h"

#include <boost/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::cancel {
class Token;
}
namespace kestrune::fetch {
class Fetcher;
}
namespace kestrune::opendata {
class endpoint;
}

namespace kestrune::shell {

class Source;
struct Settings;

// The table's entries of the timetable site and of the two open-data endpoints.
const Source& ekitanSource();
const Source& odptChallengeSource();
const Source& odptCenterSource();
const Source& gtfsSource();

// Each list call is handed only what it reads: the site's calls the settings that name the site and
// the site's fetcher (whose pause and turns every call of the site shares), the open-data calls the
// endpoint (App::endpoint, which throws the endpoint's settings error). Each reports its progress to
// `progress`; a call handed a cancel token stops before its next fetch once the token is requested.

// The page's line chooser: a list of [line code, line name]; a map with sectionList,
// mainSection and stationList. A missing site setting is a usage error naming it.
boost::json::value getEkitanLineList(const Settings& settings, fetch::Fetcher& fetcher, progress::Sink& progress,
                                     const std::string& areaCode, const cancel::Token* cancel = nullptr);
boost::json::value getEkitanSectionList(const Settings& settings, fetch::Fetcher& fetcher, progress::Sink& progress,
                                        const std::string& lineCode, const cancel::Token* cancel = nullptr);

// The open-data lists of one endpoint: [[id, title], ...]
boost::json::value getODPTOperatorList(const opendata::endpoint& endpoint, progress::Sink& progress,
                                       const cancel::Token* cancel = nullptr);
boost::json::value getODPTRailwayList(const opendata::endpoint& endpoint, progress::Sink& progress,
                                      const std::string& operatorId, const cancel::Token* cancel = nullptr);

// The lines of a GTFS feed (a folder or a .zip): [[id, name, [route id, ...], number of trips], ...]
// in the order of their first route. Throws kestrune::Error as the feed's reading does.
boost::json::value getGtfsLineList(const std::filesystem::path& feed);
// What the page shows of a feed: {"origin", "firstDate", "lastDate" (YYYYMMDD, "" when no
// calendar gives one), "lines" (as getGtfsLineList)}.
boost::json::object getGtfsFeed(const std::filesystem::path& feed);

}  // namespace kestrune::shell
