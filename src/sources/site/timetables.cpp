// Stage 3: every train's own page, joined with what the station pages said about each stop.
#include "common/error.h"
#include "common/progress.h"
#include "sources/site/fetch.h"
#include "sources/site/scraper.h"
#include "text/regex.h"
#include "text/unicode.h"

namespace kestrune::sitescrape {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

// Fails when the cell is missing, but an empty cell gives an empty string. The result is the inner
// HTML, so markup inside the cell stays in it.
std::string cellHtml(const html::Node& row, std::string_view selector, const std::string& url) {
  auto cell = row.selectFirst(selector);
  if (!cell)
    throw Error(ErrorKind::service, "列車時刻表の停車駅の行に " + std::string(selector) + " がありません: " + url);
  return unicode::strip(cell->innerHtml());
}

}  // namespace

TrainTitle parseTrainTitle(const std::vector<std::string>& textNodes) {
  if (textNodes.size() != 2)
    throw Error(ErrorKind::service,
                "列車時刻表の見出しの形式が不正です (テキストが " + std::to_string(textNodes.size()) + " 個)");
  auto first = unicode::split(textNodes[0], kIdeographicSpace);
  if (first.size() != 2) throw Error(ErrorKind::service, "列車時刻表の見出しの形式が不正です: " + textNodes[0]);
  auto second = unicode::split(textNodes[1], kIdeographicSpace);

  TrainTitle title;
  title.origin = unicode::replaceAll(first[1], "始発：", "");
  std::string destination = unicode::replaceAll(second.back(), "行き", "");
  title.destination = destination.substr(0, destination.find('('));
  // The destination has been taken from the last part by now; what remains is the type, which is
  // empty when there was only one part.
  second.pop_back();
  title.type = unicode::join(second, kIdeographicSpace);
  return title;
}

// The lookahead tells the two times apart and leaves the mark out: "08:15着 08:16発" gives arr
// "08:15" and dep "08:16". A time that is not there stays unset, as at a train's first or last
// stop.
StopTimes parseTimeCell(std::string_view cellHtml) {
  static const regex::Regex arrival("[0-9]{2}:[0-9]{2}(?=着)");
  static const regex::Regex departure("[0-9]{2}:[0-9]{2}(?=発)");
  StopTimes times;
  if (auto m = arrival.search(cellHtml)) times.arr = m->str();
  if (auto m = departure.search(cellHtml)) times.dep = m->str();
  return times;
}

namespace {

// One row of a train page, joined with the station timetable's listing of its time there.
TrainStop readStop(const html::Node& row, const std::string& number, const OrderedMap<StationTime>& stationTimeList,
                   const std::string& url) {
  TrainStop stop;
  stop.name = cellHtml(row, ".td-station-name > a", url);
  const std::string platform = cellHtml(row, ".td-platform", url);
  StopTimes times = parseTimeCell(cellHtml(row, ".td-dep-and-arr-time", url));
  // The station pages list trains by departure, so that time is looked up first and the arrival
  // only when there is none. "08:16" becomes "0816" to match the key made in
  // StationPages::departure. A stop without a listing, or without either time, keeps the default
  // type, destination and direction.
  if (const auto& time = times.dep ? times.dep : times.arr) {
    std::string lookup = unicode::replaceAll(*time, ":", "");
    lookup.append("-").append(stop.name).append("-").append(number);
    if (const StationTime* listed = stationTimeList.find(lookup)) {
      stop.type = listed->type;
      stop.destination = listed->destination;
      stop.stationDirection = listed->direction;
    }
  }
  stop.arr = std::move(times.arr);
  stop.dep = std::move(times.dep);
  stop.platform = platform.empty() ? platform : fullNumberToHalf(platform);
  stop.number = number;
  return stop;
}

std::vector<std::string> readNotes(const html::Document& page) {
  std::vector<std::string> notes;
  for (const auto& note : page.select(".note")) {
    for (const auto& text : note.select(".text")) {
      std::string t = text.text();
      // Drops one leading bullet. It takes several bytes in UTF-8, so the count comes from the
      // literal's size.
      if (unicode::startsWith(t, "・")) t.erase(0, std::string_view("・").size());
      notes.push_back(std::move(t));
    }
  }
  return notes;
}

// Reads the train page at `url` into `dia`, unless the dia holds the train already with as many stops.
void readTrainPage(const SiteConfig& site, const std::string& number, const std::string& url,
                   const OrderedMap<StationTime>& stationTimeList, TrainDia& dia) {
  html::Document page = http(site, url, Freshness::reusable);

  auto titleNode = page.selectFirst(".ek-onetrain-title-inner");
  if (!titleNode) throw Error(ErrorKind::service, "列車時刻表に見出しがありません: " + url);
  TrainTitle title = parseTrainTitle(titleNode->textNodes());
  // Built before the title's strings are moved into the train below. Pages with the same number,
  // origin and destination share a key, even when their index differs.
  const std::string key = number + ":" + title.origin + "-" + title.destination + ":0";

  auto rows = page.select(".search-result-body .result-route-transfer, .search-result-body .result-route-departure");
  // With 12 stops stored, another page of 12 rows changes nothing, while one of 14 replaces the
  // train whole; stops are not merged. The check can come only after the page is fetched, since
  // the key needs its title.
  if (const Train* earlier = dia.trains.find(key); earlier && earlier->timetable.size() >= rows.size()) return;

  Train train;
  for (const auto& row : rows) train.timetable.push_back(readStop(row, number, stationTimeList, url));
  train.notes = readNotes(page);
  train.url = url;
  train.number = number;
  train.origin = std::move(title.origin);
  train.destination = std::move(title.destination);
  train.type = std::move(title.type);
  dia.trains[key] = std::move(train);
}

}  // namespace

// `created` and both tables come from the station stage, which must be finished first.
TrainDia getTrainByTimetable(const SiteConfig& site, const std::string& created, const TrainUrlList& trainURLList,
                             const OrderedMap<StationTime>& stationTimeList) {
  int64_t total = 0;
  // Counts pages to fetch, not trains: several indexes of one number may end up as a single train
  // in the dia.
  for (const auto& [number, indexes] : trainURLList) total += static_cast<int64_t>(indexes.size());
  site.progress.report(progress::Stage{progress::StageId::siteTrains, total});

  TrainDia dia;
  dia.name = created + "改正";
  for (const auto& [number, indexes] : trainURLList)
    for (const auto& [index, url] : indexes) readTrainPage(site, number, url, stationTimeList, dia);
  return dia;
}

}  // namespace kestrune::sitescrape
