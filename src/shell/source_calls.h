#pragma once
// The shell's thin calls into the two fetching sources. Each checks the settings the source needs
// (a missing setting is an error naming it) and then runs the source. Errors propagate as
// kestrune::Error; the driver and the page operations report them.
#include <boost/json.hpp>

#include <optional>
#include <string>

namespace kestrune::sitescrape {
class PageCache;
}

namespace kestrune::shell {

// Site source: runs the scraper's load pipeline and returns its record. Station and train pages
// and the style sheet are looked up in `cache` and kept there when it is given.
boost::json::object getEkitanTrainData(const std::string& lineName, const std::string& lineId,
                                       const std::string& inputDate,
                                       const std::optional<std::string>& loopStation,
                                       const std::optional<std::string>& loopStationPos,
                                       sitescrape::PageCache* cache = nullptr);
// The page's line chooser: a list of [line code, line name]; a map with sectionList,
// mainSection and stationList.
boost::json::value getEkitanLineList(const std::string& areaCode);
boost::json::value getEkitanSectionList(const std::string& lineCode);

// Open-data source. initEndpoints() builds the endpoint table once at start-up from the settings
// (an endpoint whose settings are missing or invalid is left out, and using it fails then with
// the settings error); every call below uses that one table.
void initEndpoints();
boost::json::object getODPTTrainData(const std::string& railway, const std::string& endpointType);
boost::json::value getODPTOperatorList(const std::string& endpointName);  // [[id, title], ...]
boost::json::value getODPTRailwayList(const std::string& operatorId, const std::string& endpointName);

}  // namespace kestrune::shell
