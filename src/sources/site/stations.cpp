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
  // Splitting an empty string would give one empty name, and assignTypeColors would then look for
  // a rule with no class in it. Trimming first prevents the same at either end.
  if (!names.empty()) boost::algorithm::split(out, names, blank, boost::algorithm::token_compress_on);
  return out;
}

// Orders revision dates as digits; the latest one is taken when the pages disagree.
bool earlierDate(const std::string& a, const std::string& b) {
  // Length decides first because plain text order would put the seven digits 9990101 after
  // 20240316.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

// Cuts at the first two hyphens and needs both. "A-1-205M" gives "205M", the part after the
// second, and "1-205M", everything after the first; hyphens beyond the second stay in both.
TrainTx splitTrainTx(std::string_view dataTx) {
  auto first = dataTx.find('-');
  auto second = first == std::string_view::npos ? first : dataTx.find('-', first + 1);
  if (second == std::string_view::npos)
    throw Error(ErrorKind::service, "列車の data-tx の形式が不正です: " + std::string(dataTx));
  return {std::string(dataTx.substr(second + 1)), std::string(dataTx.substr(first + 1))};
}

// "[急]東京" gives "急": the text is cut at the first "]" and then loses its "[". Without a "]" the
// whole text is kept, less any "[".
std::string shortTypeName(std::string_view destText) {
  std::string_view head = destText.substr(0, destText.find(']'));
  return unicode::replaceAll(head, "[", "");
}

// Gives each type the colour of the first style rule that fits one of its classes. The sheet is
// read line by line: the selector must stand on one line and the colour on the very next, so this
// depends on how the sheet is broken into lines. A type that has its colour is passed over, so
// later rules do not override it.
void assignTypeColors(OrderedMap<TrainType>& types, const std::vector<std::string>& styleLines) {
  // ASCII hexadecimal digits only: with Unicode classes \d would also take full-width digits.
  static const regex::Regex colour("(?<=color:) *#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}) *(!important)*(?=;)");
  auto lacking = [&] {
    for (const auto& [name, type] : types)
      if (!type.colorCode) return true;
    return false;
  };
  // Stops as soon as each type has a colour, so the lines after that are not even checked for
  // UTF-8.
  for (size_t i = 0; i < styleLines.size() && lacking(); ++i) {
    const std::string& line = styleLines[i];
    if (!unicode::isValidUtf8(line))
      throw Error(ErrorKind::service, "スタイルシートの " + std::to_string(i + 1) + " 行目が UTF-8 ではありません");
    for (auto& [name, type] : types) {
      if (type.colorCode) continue;
      for (const auto& cls : type.classes) {
        std::string rule = "." + cls + " .means-text";
        if (line.find(rule) == std::string::npos) continue;
        // A selector on the last line has no line after it to hold a colour.
        if (i + 1 >= styleLines.size()) continue;
        const std::string& next = styleLines[i + 1];
        if (!unicode::isValidUtf8(next))
          throw Error(ErrorKind::service, "スタイルシートの " + std::to_string(i + 2) + " 行目が UTF-8 ではありません");
        auto m = colour.search(next);
        if (!m) continue;
        // The match takes in the blanks and the mark around the colour: from "color: #f00
        // !important;" it is " #f00 !important", which is stored as "#f00".
        type.colorCode = unicode::replaceAll(unicode::replaceAll(m->str(), "!important", ""), " ", "");
        break;
      }
    }
  }
  // Black stands in for types without a matching rule, so no type leaves here without a colour.
  for (auto& [name, type] : types)
    if (!type.colorCode) type.colorCode = "#000000";
}

// Pads each part to two digits, so "2024-3-16" gives "20240316". Parts of two or more characters
// go in as they are.
std::string revisionDateDigits(std::string_view datetime) {
  std::string out;
  for (const auto& part : unicode::split(datetime, "-")) {
    if (part.size() < 2) out.append(2 - part.size(), '0');
    out += part;
  }
  return out;
}

namespace {

// Reads the station timetables one page at a time into the tables.
class StationPages {
 public:
  // Keeps references to the site and to the date's text, so both must outlive this object.
  StationPages(const SiteConfig& site, const SiteDate& date) : site_(site), inputDate_(date.text()) {}

  // A page without a revision date is accepted; finish fails only when no page had one.
  void read(const Station& station, const std::string& url) {
    html::Document page = http(site_, address::stationTimetable(url, inputDate_), Freshness::reusable);
    if (auto time = page.selectFirst(".search-result-footer .date time"))
      revisionDates_.insert(requireAttr(*time, "datetime", "駅時刻表の改正日"));
    // Counts the tabs from 0 in page order, including tabs without trains. The number ends up as
    // the stop's stationDirection, so skipping empty tabs would shift it.
    std::int64_t tab = 0;
    for (const auto& tabContent : page.select(".tab-content-inner")) {
      for (const auto& link : tabContent.select(".ek-train-link")) departure(station.name, link, tab);
      ++tab;
    }
  }

  // Call once, after the last page: the colours need the complete set of types, and the tables are
  // moved out.
  StationTables finish() {
    assignTypeColors(out_.types, styleSheetLines(site_));
    if (revisionDates_.empty()) throw Error(ErrorKind::service, "駅時刻表に改正日が見つかりません");
    // The set sorts the dates as written, which would put "2024-10-1" before "2024-3-16";
    // comparing the padded digits makes 20241001 the later one.
    for (const auto& d : revisionDates_) {
      std::string digits = revisionDateDigits(d);
      if (out_.created.empty() || earlierDate(out_.created, digits)) out_.created = digits;
    }
    return std::move(out_);
  }

 private:
  // One train link of a tab: its train page, its listing and (when new) its type.
  void departure(const std::string& stationName, const html::Node& link, std::int64_t tab) {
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

    OrderedMap<std::string>& indexes = out_.trainURLList[tx.number];
    // Many stations link to the same train, so the first link seen for an index supplies its
    // address. The station pages thus give one train page per number and index.
    if (!indexes.contains(tx.index)) indexes[tx.index] = address::trainPage(site_, dataSf, dataTx, inputDate_);

    // The key is what readStop builds from a train page's row, such as "0815-" + station +
    // "-205M". The two must stay alike, or stops lose their type, destination and direction
    // without an error. A repeated key overwrites the earlier listing.
    std::string key = departure;
    key.append("-").append(stationName).append("-").append(tx.number);
    out_.stationTimeList[key] = StationTime{typeName, destination, tab};

    // The first train of a type settles its classes and short name, so .dest is required only
    // there.
    if (!out_.types.contains(typeName)) {
      auto dest = link.selectFirst(".dest");
      if (!dest) throw Error(ErrorKind::service, what + "に種別名 (.dest) がありません");
      TrainType& type = out_.types[typeName];
      type.classes = classNames(classes);
      type.shortName = shortTypeName(dest->text());
    }
  }

  const SiteConfig& site_;
  const std::string& inputDate_;
  std::set<std::string> revisionDates_;
  StationTables out_;
};

}  // namespace

StationTables getTrainByStation(const SiteConfig& site, const Stations& stations, const SiteDate& date) {
  int64_t total = 0;
  for (const auto& station : stations) total += static_cast<int64_t>(station.urls.size());
  // One step for each station address, as a station may have several pages.
  site.progress.report(progress::Stage{progress::StageId::siteStations, total});

  StationPages pages(site, date);
  for (const auto& station : stations)
    for (const auto& url : station.urls) pages.read(station, url);
  return pages.finish();
}

}  // namespace kestrune::sitescrape
