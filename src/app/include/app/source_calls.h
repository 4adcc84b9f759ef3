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

namespace kestrune::shell {

class App;
class Source;

// The table's entries of the timetable site and of the two open-data endpoints.
const Source& ekitanSource();
const Source& odptChallengeSource();
const Source& odptCenterSource();
const Source& gtfsSource();

// The record of a source that still builds its JSON value first, read into the model.
model::TrainData recordModel(const boost::json::object& record);

// Each call fetches through the App's fetcher of its source and reports its progress to `progress`.
// A call handed a cancel token stops before its next fetch once the token is requested.

// The page's line chooser: a list of [line code, line name]; a map with sectionList,
// mainSection and stationList.
boost::json::value getEkitanLineList(App& app, progress::Sink& progress, const std::string& areaCode,
                                     const cancel::Token* cancel = nullptr);
boost::json::value getEkitanSectionList(App& app, progress::Sink& progress, const std::string& lineCode,
                                        const cancel::Token* cancel = nullptr);

// The open-data lists, through the App's endpoint table (an endpoint whose settings are missing or
// invalid fails with the settings error).
// [[id, title], ...]
boost::json::value getODPTOperatorList(App& app, progress::Sink& progress, const std::string& endpointName,
                                       const cancel::Token* cancel = nullptr);
boost::json::value getODPTRailwayList(App& app, progress::Sink& progress, const std::string& operatorId,
                                      const std::string& endpointName, const cancel::Token* cancel = nullptr);

// The lines of a GTFS feed (a folder or a .zip): [[id, name, [route id, ...], number of trips], ...]
// in the order of their first route. Throws kestrune::Error as the feed's reading does.
boost::json::value getGtfsLineList(const std::filesystem::path& feed);
// What the page shows of a feed: {"origin", "firstDate", "lastDate" (YYYYMMDD, "" when no
// calendar gives one), "lines" (as getGtfsLineList)}.
boost::json::object getGtfsFeed(const std::filesystem::path& feed);

}  // namespace kestrune::shell
