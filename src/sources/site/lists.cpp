// Line page and area page readers: the page's line chooser and stage 1 of a conversion.
#include "common/error.h"
#include "common/progress.h"
#include "sources/site/fetch.h"
#include "sources/site/scraper.h"
#include "text/unicode.h"

namespace kestrune::sitescrape {
namespace {

// A link without an href ends the whole read with a service error that names the page and the
// link's text, so a caller never gets a list with entries silently left out.
std::string requireHref(const html::Node& link, std::string_view page) {
  auto href = link.attr("href");
  if (!href)
    throw Error(ErrorKind::service,
                std::string(page) + "のリンクに href がありません: " + unicode::shownValue(link.text()));
  return *href;
}

// A link to "/a/b/123" gives "123", and one without "/" is kept whole. A query after the last "/"
// stays part of the code.
std::string lastSegment(const std::string& href) {
  auto slash = href.rfind('/');
  return slash == std::string::npos ? href : href.substr(slash + 1);
}

// The section list and stage 1 both pass station names through here, so a station is spelled the
// same way in both.
std::string withoutEki(std::string_view text) { return unicode::replaceAll(text, "駅", ""); }

std::vector<CodeAndText> codeAndTextPairs(const std::vector<html::Node>& links, std::string_view page) {
  std::vector<CodeAndText> out;
  for (const auto& link : links) {
    std::string code = lastSegment(requireHref(link, page));
    out.push_back({std::move(code), link.text()});
  }
  return out;
}

}  // namespace

std::vector<CodeAndText> getLineList(const SiteConfig& site, const SiteCode& areaCode) {
  site.progress.report(progress::Stage{progress::StageId::siteList, 1});
  html::Document page = http(site, address::areaLineList(site, areaCode.text()));
  return codeAndTextPairs(page.select(".link-wrap a"), "路線一覧");
}

SectionList getSectionList(const SiteConfig& site, const SiteCode& lineCode) {
  site.progress.report(progress::Stage{progress::StageId::siteList, 1});
  html::Document page = http(site, address::linePage(site, lineCode.text()));

  // With a single dl on the page both selectors find the same link, and the main section reads
  // "A～A".
  auto first = page.selectFirst(".link-wrap dl:first-child dt a");
  auto last = page.selectFirst(".link-wrap dl:last-child dt a");
  // Past this check the station list below has at least one entry, since its selector also matches
  // these two links.
  if (!first || !last)
    throw Error(ErrorKind::service, "路線ページに駅がありません: " + unicode::shownValue(lineCode.text()));

  SectionList out;
  for (const auto& a : page.select(".link-wrap dl dt a")) out.stations.push_back(withoutEki(a.text()));
  out.sections = codeAndTextPairs(page.select(".list-area a"), "区間一覧");
  out.mainSection = withoutEki(first->text()) + "～" + withoutEki(last->text());
  return out;
}

Stations getStationList(const SiteConfig& site, const SiteCode& lineCode) {
  site.progress.report(progress::Stage{progress::StageId::siteLine, 1});
  html::Document page = http(site, address::linePage(site, lineCode.text()));

  Stations stations;
  // Stations keep the page's order. A page with no matching dl gives an empty list here, not an
  // error.
  for (const auto& dl : page.select(".link-wrap > dl")) {
    auto name = dl.selectFirst("dt > a");
    // Just the first timetable link of a station is taken, so each station ends up with exactly
    // one address.
    auto link = dl.selectFirst("dd > ul > li > a");
    if (!name || !link)
      throw Error(ErrorKind::service, "路線ページの駅の項目にリンクがありません: " + unicode::shownValue(dl.text()));
    Station station;
    station.name = withoutEki(name->text());
    // The address is resolved and checked against the site here, so stage 2 receives full
    // addresses and a link leading elsewhere fails at once.
    station.urls.push_back(address::link(site, requireHref(*link, "路線ページ"), "路線ページ"));
    stations.push_back(std::move(station));
  }
  return stations;
}

}  // namespace kestrune::sitescrape
