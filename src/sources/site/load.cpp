// The site conversion: the stages run in order, each one's result merged into one record.
#include "common/error.h"
#include "sources/site/scraper.h"

namespace kestrune::sitescrape {
namespace {

namespace json = boost::json;

// A key that a later stage returns replaces the earlier value and keeps its place.
void merge(json::object& record, json::object stage) {
  for (auto& member : stage) record[member.key()] = std::move(member.value());
}

}  // namespace

json::object load(const SiteConfig& site, const std::string& lineName, const SiteCode& lineId,
                  const SiteDate& inputDate, const std::optional<std::string>& loopStation,
                  const std::optional<std::string>& loopStationPos) {
  json::object railwayData;
  railwayData["name"] = lineName;
  railwayData["lineId"] = lineId.text();
  railwayData["inputDate"] = inputDate.text();
  railwayData["ascendingDirectionName"] = "下り";
  railwayData["descendingDirectionName"] = "上り";

  json::object record;
  record["railwayData"] = std::move(railwayData);

  merge(record, getStationList(site, lineId));
  // Loop settings that name no station fail here, before the long fetch.
  if (loopStation) checkLoopStations(loopStation, loopStationPos, record.at("stations").as_array());

  merge(record,
        getTrainByStation(site, record.at("stations").as_array(), record.at("railwayData").as_object(), inputDate));
  merge(record, getTrainByTimetable(site, record.at("railwayData").as_object(), record.at("trainURLList").as_object(),
                                    record.at("stationTimeList").as_object()));
  if (loopStation) {
    site.progress.report(progress::Stage{progress::StageId::siteLoop, std::nullopt});
    merge(record, loopLineFormat(*loopStation, loopStationPos, record.at("stations").as_array(),
                                 record.at("trains").as_object()));
  }
  site.progress.report(progress::Stage{progress::StageId::siteDirections, std::nullopt});
  merge(record, addDirection(record.at("stations").as_array(), record.at("trains").as_object()));
  return record;
}

}  // namespace kestrune::sitescrape
