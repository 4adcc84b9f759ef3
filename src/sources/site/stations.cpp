// Stage 2: every station's timetable page for the date, the style sheet's type colours and the
// timetable's revision date.
#include "common/error.h"
#include "common/progress.h"
#include "sources/site/fetch.h"
#include "sources/site/scraper.h"
#include "text/regex.h"
#include "text/unicode.h"

#include <set>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace kestrune::sitescrape {
namespace {

namespace json = boost::json;

std::string requireAttr(const html::Node& node, std::string_view name, std::string_view what) {
  auto value = node.attr(name);
  if (!value) throw Error(ErrorKind::service, std::string(what) + "に " + std::string(name) + " がありません");
  return *value;
}

std::vector<std::string> classNames(std::string_view attr) {
  // Separated by HTML's white space; none before the first or after the last.
  const auto blank = boost::algorithm::is_any_of(" \t\n\r\f");
  std::vector<std::string> out;
  const std::string_view names = boost::algorithm::trim_copy_if(attr, blank);
  if (!names.empty()) boost::algorithm::split(out, names, blank, boost::algorithm::token_compress_on);
  return out;
}

// Orders revision dates as digits; the latest one is taken when the pages disagree.
bool earlierDate(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

TrainTx splitTrainTx(std::string_view dataTx) {
  auto first = dataTx.find('-');
  auto second = first == std::string_view::npos ? first : dataTx.find('-', first + 1);
  if (second == std::string_view::npos)
    throw Error(ErrorKind::service, "列車の data-tx の形式が不正です: " + std::string(dataTx));
  return {std::string(dataTx.substr(second + 1)), std::string(dataTx.substr(first + 1))};
}

std::string shortTypeName(std::string_view destText) {
  std::string_view head = destText.substr(0, destText.find(']'));
  return unicode::replaceAll(head, "[", "");
}

void assignTypeColors(json::object& types, const std::vector<std::string>& styleLines) {
  // ASCII hexadecimal digits only: with Unicode classes \d would also take full-width digits.
  static const regex::Regex colour("(?<=color:) *#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}) *(!important)*(?=;)");
  auto lacking = [&] {
    for (const auto& [name, type] : types)
      if (!type.as_object().contains("colorCode")) return true;
    return false;
  };
  for (size_t i = 0; i < styleLines.size() && lacking(); ++i) {
    const std::string& line = styleLines[i];
    if (!unicode::isValidUtf8(line))
      throw Error(ErrorKind::service, "スタイルシートの " + std::to_string(i + 1) + " 行目が UTF-8 ではありません");
    for (auto& [name, typeValue] : types) {
      json::object& type = typeValue.as_object();
      if (type.contains("colorCode")) continue;
      for (const auto& cls : type.at("class").as_array()) {
        std::string rule = "." + std::string(cls.as_string()) + " .means-text";
        if (line.find(rule) == std::string::npos) continue;
        if (i + 1 >= styleLines.size()) continue;
        const std::string& next = styleLines[i + 1];
        if (!unicode::isValidUtf8(next))
          throw Error(ErrorKind::service, "スタイルシートの " + std::to_string(i + 2) + " 行目が UTF-8 ではありません");
        auto m = colour.search(next);
        if (!m) continue;
        std::string code = unicode::replaceAll(unicode::replaceAll(m->str(), "!important", ""), " ", "");
        type["colorCode"] = code;
        break;
      }
    }
  }
  for (auto& [name, typeValue] : types) {
    json::object& type = typeValue.as_object();
    if (!type.contains("colorCode")) type["colorCode"] = "#000000";
  }
}

std::string revisionDateDigits(std::string_view datetime) {
  std::string out;
  for (const auto& part : unicode::split(datetime, "-")) {
    if (part.size() < 2) out.append(2 - part.size(), '0');
    out += part;
  }
  return out;
}

json::object getTrainByStation(const SiteConfig& site, const json::array& stations, const json::object& railwayData,
                               const SiteDate& date) {
  const std::string& inputDate = date.text();

  int64_t total = 0;
  for (const auto& station : stations) total += static_cast<int64_t>(station.at("url").as_array().size());
  site.progress.report(progress::Stage{progress::StageId::siteStations, total});

  json::object header = railwayData;
  std::set<std::string> revisionDates;
  json::object trainURLList, stationTimeList, types;

  for (const auto& stationValue : stations) {
    const json::object& station = stationValue.as_object();
    const std::string stationName(station.at("name").as_string());
    for (const auto& urlValue : station.at("url").as_array()) {
      html::Document page = http(site, address::stationTimetable(urlValue.as_string(), inputDate), Freshness::reusable);

      if (auto time = page.selectFirst(".search-result-footer .date time"))
        revisionDates.insert(requireAttr(*time, "datetime", "駅時刻表の改正日"));

      int64_t tab = 0;
      for (const auto& tabContent : page.select(".tab-content-inner")) {
        for (const auto& link : tabContent.select(".ek-train-link")) {
          const std::string what = "駅時刻表 (" + stationName + ") の列車";
          const std::string dataTx = requireAttr(link, "data-tx", what);
          const TrainTx tx = splitTrainTx(dataTx);
          const std::string dataSf = requireAttr(link, "data-sf", what);
          const std::string departure = requireAttr(link, "data-departure", what);
          const std::string classes = requireAttr(link, "class", what);
          auto parent = link.parent();
          if (!parent) throw Error(ErrorKind::service, what + "に親要素がありません");
          const std::string typeName = unicode::strip(requireAttr(*parent, "data-tr-type", what + "の親要素"));
          const std::string destination = unicode::strip(requireAttr(*parent, "data-dest", what + "の親要素"));

          json::object& indexes = trainURLList[tx.number].is_object() ? trainURLList[tx.number].as_object()
                                                                      : trainURLList[tx.number].emplace_object();
          if (!indexes.contains(tx.index)) {
            json::object entry;
            entry["url"] = address::trainPage(site, dataSf, dataTx, inputDate);
            indexes[tx.index] = std::move(entry);
          }

          json::object entry;
          entry["type"] = typeName;
          entry["destination"] = destination;
          entry["direction"] = tab;
          std::string key = departure;
          key.append("-").append(stationName).append("-").append(tx.number);
          stationTimeList[key] = std::move(entry);

          if (!types.contains(typeName)) {
            auto dest = link.selectFirst(".dest");
            if (!dest) throw Error(ErrorKind::service, what + "に種別名 (.dest) がありません");
            json::array classList;
            for (auto& c : classNames(classes)) classList.push_back(json::string(c));
            json::object type;
            type["class"] = std::move(classList);
            type["short"] = shortTypeName(dest->text());
            types[typeName] = std::move(type);
          }
        }
        ++tab;
      }
    }
  }

  assignTypeColors(types, styleSheetLines(site));

  if (revisionDates.empty()) throw Error(ErrorKind::service, "駅時刻表に改正日が見つかりません");
  std::string created;
  for (const auto& d : revisionDates) {
    std::string digits = revisionDateDigits(d);
    if (created.empty() || earlierDate(created, digits)) created = digits;
  }
  header["created"] = created;

  json::object out;
  out["trainURLList"] = std::move(trainURLList);
  out["stationTimeList"] = std::move(stationTimeList);
  out["types"] = std::move(types);
  out["railwayData"] = std::move(header);
  return out;
}

}  // namespace kestrune::sitescrape
