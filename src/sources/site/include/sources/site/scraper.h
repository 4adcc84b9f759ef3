#pragma once
// The timetable-site scraper: the page's line and section lists, and the stages that turn a
// line of the site into a TrainData record (load). Records are ordered JSON maps; every stage
// works on copies and leaves its inputs unchanged.
#include "sources/site/site.h"

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::sitescrape {

// ---- Lists for the page's line chooser ----

// [[line code, line name], ...] of an area, in page order.
boost::json::array getLineList(const SiteConfig& site, const SiteCode& areaCode);
// {sectionList: [[section code, text], ...], mainSection: "first～last", stationList: [...]}.
boost::json::object getSectionList(const SiteConfig& site, const SiteCode& lineCode);

// ---- Stage 1: the line's stations ----

// {stations: [{name, url: [address]}, ...]} from the line page of `lineCode`.
boost::json::object getStationList(const SiteConfig& site, const SiteCode& lineCode);

// ---- Stage 2: station timetables, train pages to read, types and colours ----

// {trainURLList, stationTimeList, types, railwayData (with created)}: the station timetables of
// `date`.
boost::json::object getTrainByStation(const SiteConfig& site, const boost::json::array& stations,
                                      const boost::json::object& railwayData, const SiteDate& date);

// A departure's data-tx split at its first two "-": the train number is the rest after the
// second "-", the train index is everything after the first. Throws when there are fewer than
// two "-".
struct TrainTx {
  std::string number;
  std::string index;
};
TrainTx splitTrainTx(std::string_view dataTx);

// The short type name from a ".dest" text: cut before the first "]", every "[" removed.
std::string shortTypeName(std::string_view destText);

// Gives every type of `types` without colorCode the colour that the style sheet writes for one
// of its classes (the line after a ".<class> .means-text" line), else "#000000". An examined
// line that is not UTF-8 throws.
void assignTypeColors(boost::json::object& types, const std::vector<std::string>& styleLines);

// A revision date "Y-M-D" as digits, every part padded to two: 2020-3-1 -> 20200301.
std::string revisionDateDigits(std::string_view datetime);

// ---- Stage 3: train pages ----

// {trains: {"<created>改正": {key: train, ...}}}.
boost::json::object getTrainByTimetable(const SiteConfig& site, const boost::json::object& railwayData,
                                        const boost::json::object& trainURLList,
                                        const boost::json::object& stationTimeList);

// The train title from its two text nodes. Throws on any other number of nodes, or when the
// first does not split into exactly two parts at "　".
struct TrainTitle {
  std::string origin;
  std::string type;
  std::string destination;
};
TrainTitle parseTrainTitle(const std::vector<std::string>& textNodes);

// Arrival and departure ("HH:MM") from a time cell's markup: two ASCII digits, ":", two digits,
// directly followed by "着" or "発".
struct StopTimes {
  std::optional<std::string> arr;
  std::optional<std::string> dep;
};
StopTimes parseTimeCell(std::string_view cellHtml);

// ---- Stage 4: loop lines and directions (no fetching) ----

// Throws the loop-settings error unless both names are stations of the list.
void checkLoopStations(const std::optional<std::string>& loopStation, const std::optional<std::string>& loopStationPos,
                       const boost::json::array& stations);

// {stations (with the loop station's copy), trains (second rounds dropped, copies named)}.
boost::json::object loopLineFormat(const std::string& loopStation, const std::optional<std::string>& loopStationPos,
                                   const boost::json::array& stations, const boost::json::object& trains);

// {trains} with "DN"/"UP" on the stops on the line and stationDirection removed everywhere.
boost::json::object addDirection(const boost::json::array& stations, const boost::json::object& trains);

// ---- The whole pipeline ----

// The TrainData record of a line: railwayData, stations, trainURLList, stationTimeList, types,
// trains. The loop settings are checked before the long fetch.
boost::json::object load(const SiteConfig& site, const std::string& lineName, const SiteCode& lineId,
                         const SiteDate& inputDate, const std::optional<std::string>& loopStation,
                         const std::optional<std::string>& loopStationPos);

}  // namespace kestrune::sitescrape
