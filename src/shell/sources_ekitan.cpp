// The shell's calls into the timetable-site scraper: the site's addresses come from the
// settings, fixed for the whole call, so concurrent calls share nothing.
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "shell/source_wiring.h"
#include "sitescrape/scraper.h"

namespace kestrune::shell {
namespace {

sitescrape::SiteConfig siteConfig() {
  const Settings& s = settings();
  SourceWiring& wiring = sourceWiring();
  return {s.requireSiteBaseUrl(), s.requireInfoPageUrl(), wiring.siteFetcher, wiring.siteSink};
}

}  // namespace

boost::json::object getEkitanTrainData(const std::string& lineName, const std::string& lineId,
                                       const std::string& inputDate,
                                       const std::optional<std::string>& loopStation,
                                       const std::optional<std::string>& loopStationPos,
                                       sitescrape::PageCache* cache) {
  // The codes and the date go into the site's addresses: checked before anything is fetched.
  sitescrape::checkCode(lineId, "lineId");
  sitescrape::checkDate(inputDate, "inputDate");
  sitescrape::SiteConfig site = siteConfig();
  site.cache = cache;
  return sitescrape::load(site, lineName, lineId, inputDate, loopStation, loopStationPos);
}

boost::json::value getEkitanLineList(const std::string& areaCode) {
  sitescrape::checkCode(areaCode, "area code");
  return sitescrape::getLineList(siteConfig(), areaCode);
}

boost::json::value getEkitanSectionList(const std::string& lineCode) {
  sitescrape::checkCode(lineCode, "line code");
  return sitescrape::getSectionList(siteConfig(), lineCode);
}

}  // namespace kestrune::shell
