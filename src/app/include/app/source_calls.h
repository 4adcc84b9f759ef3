#pragma once
// The shell's thin calls into the two fetching sources, and their entries of the source table.
// Each call checks the settings the source needs (a missing setting is an error naming it) and
// then runs the source. Errors propagate as kestrune::Error; the driver and the page operations
// report them.
#include "common/progress.h"

#include <boost/json.hpp>

#include <optional>
#include <string>

namespace kestrune::cancel {
class Token;
}
namespace kestrune::sitescrape {
class PageCache;
}

namespace kestrune::shell {

class App;
class Source;

// The table's entries of the timetable site and of the two open-data endpoints.
const Source& ekitanSource();
const Source& odptChallengeSource();
const Source& odptCenterSource();

// Each call fetches through the App's fetcher of its source and reports its progress to `progress`.
// A call handed a cancel token stops before its next fetch once the token is requested.

// Site source: runs the scraper's load pipeline and returns its record. Station and train pages
// and the style sheet are looked up in `cache` and kept there when it is given.
boost::json::object getEkitanTrainData(App& app, progress::Sink& progress, const std::string& lineName,
                                       const std::string& lineId, const std::string& inputDate,
                                       const std::optional<std::string>& loopStation,
                                       const std::optional<std::string>& loopStationPos,
                                       sitescrape::PageCache* cache = nullptr, const cancel::Token* cancel = nullptr);
// The page's line chooser: a list of [line code, line name]; a map with sectionList,
// mainSection and stationList.
boost::json::value getEkitanLineList(App& app, progress::Sink& progress, const std::string& areaCode,
                                     const cancel::Token* cancel = nullptr);
boost::json::value getEkitanSectionList(App& app, progress::Sink& progress, const std::string& lineCode,
                                        const cancel::Token* cancel = nullptr);

// Open-data source, through the App's endpoint table (an endpoint whose settings are missing or
// invalid fails with the settings error).
// The App's type-colour generator is used: call only under the App's conversion claim.
boost::json::object getODPTTrainData(App& app, progress::Sink& progress, const std::string& railway,
                                     const std::string& endpointType, const cancel::Token* cancel = nullptr);
// [[id, title], ...]
boost::json::value getODPTOperatorList(App& app, progress::Sink& progress, const std::string& endpointName,
                                       const cancel::Token* cancel = nullptr);
boost::json::value getODPTRailwayList(App& app, progress::Sink& progress, const std::string& operatorId,
                                      const std::string& endpointName, const cancel::Token* cancel = nullptr);

}  // namespace kestrune::shell
