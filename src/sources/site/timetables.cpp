// Stage 3: every train's own page, joined with what the station pages said about each stop.
#include "common/error.h"
#include "common/progress.h"
#include "sources/site/fetch.h"
#include "sources/site/scraper.h"
#include "text/regex.h"
#include "text/unicode.h"

namespace kestrune::sitescrape {
namespace {

namespace json = boost::json;

constexpr std::string_view kIdeographicSpace = "\u3000";

json::value optionalText(const std::optional<std::string>& s) {
  return s ? json::value(json::string(*s)) : json::value(nullptr);
}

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
  second.pop_back();
  title.type = unicode::join(second, kIdeographicSpace);
  return title;
}

StopTimes parseTimeCell(std::string_view cellHtml) {
  static const regex::Regex arrival("[0-9]{2}:[0-9]{2}(?=着)");
  static const regex::Regex departure("[0-9]{2}:[0-9]{2}(?=発)");
  StopTimes times;
  if (auto m = arrival.search(cellHtml)) times.arr = m->str();
  if (auto m = departure.search(cellHtml)) times.dep = m->str();
  return times;
}

json::object getTrainByTimetable(const SiteConfig& site, const json::object& railwayData,
                                 const json::object& trainURLList, const json::object& stationTimeList) {
  const auto* created = railwayData.if_contains("created");
  if (!created || !created->is_string()) throw Error(ErrorKind::input, "created");

  int64_t total = 0;
  for (const auto& [number, indexes] : trainURLList) total += static_cast<int64_t>(indexes.as_object().size());
  site.progress.report(progress::Stage{progress::StageId::siteTrains, total});

  json::object group;
  for (const auto& [numberKey, indexes] : trainURLList) {
    const std::string number(numberKey);
    for (const auto& [index, entry] : indexes.as_object()) {
      const std::string url(entry.at("url").as_string());
      html::Document page = http(site, url, Freshness::reusable);

      auto titleNode = page.selectFirst(".ek-onetrain-title-inner");
      if (!titleNode) throw Error(ErrorKind::service, "列車時刻表に見出しがありません: " + url);
      const TrainTitle title = parseTrainTitle(titleNode->textNodes());
      const std::string key = number + ":" + title.origin + "-" + title.destination + ":0";

      auto rows =
          page.select(".search-result-body .result-route-transfer, .search-result-body .result-route-departure");
      if (const auto* earlier = group.if_contains(key);
          earlier && earlier->at("timetable").as_array().size() >= rows.size())
        continue;

      json::array timetable;
      for (const auto& row : rows) {
        const std::string name = cellHtml(row, ".td-station-name > a", url);
        const std::string platform = cellHtml(row, ".td-platform", url);
        const StopTimes times = parseTimeCell(cellHtml(row, ".td-dep-and-arr-time", url));

        json::value type = nullptr, destination = nullptr, stationDirection = nullptr;
        if (const auto& time = times.dep ? times.dep : times.arr) {
          std::string lookup = unicode::replaceAll(*time, ":", "");
          lookup.append("-").append(name).append("-").append(number);
          if (const auto* listed = stationTimeList.if_contains(lookup)) {
            type = listed->at("type");
            destination = listed->at("destination");
            stationDirection = listed->at("direction");
          }
        }

        json::object stop;
        stop["name"] = name;
        stop["direction"] = nullptr;
        stop["arr"] = optionalText(times.arr);
        stop["dep"] = optionalText(times.dep);
        stop["platform"] = platform.empty() ? platform : fullNumberToHalf(platform);
        stop["number"] = number;
        stop["type"] = type;
        stop["destination"] = destination;
        stop["stationDirection"] = stationDirection;
        stop["note"] = json::array();
        timetable.push_back(std::move(stop));
      }

      json::array notes;
      for (const auto& note : page.select(".note")) {
        for (const auto& text : note.select(".text")) {
          std::string t = text.text();
          if (unicode::startsWith(t, "・")) t.erase(0, std::string_view("・").size());
          notes.push_back(json::string(t));
        }
      }

      json::object train;
      train["url"] = url;
      train["number"] = number;
      train["origin"] = title.origin;
      train["destination"] = title.destination;
      train["via"] = nullptr;
      train["type"] = title.type;
      train["name"] = json::array{"", 0};
      train["distance"] = 0;
      train["direction"] = nullptr;
      train["fareType"] = nullptr;
      train["note"] = std::move(notes);
      train["timetable"] = std::move(timetable);
      group[key] = std::move(train);
    }
  }

  json::object trains;
  trains[std::string(created->get_string()) + "改正"] = std::move(group);
  json::object out;
  out["trains"] = std::move(trains);
  return out;
}

}  // namespace kestrune::sitescrape
