#pragma once
// The timetable-site scraper: the page's line and section lists, and the stages that turn a
// line of the site into a TrainData record (load). The stages hand each other the site's own
// working structures below; every stage leaves its inputs unchanged.
#include "model/train_data.h"
#include "sources/site/site.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune::sitescrape {

// ---- Lists for the page's line chooser ----

// A link of a list page: the last segment of its address (the code) and its text.
struct CodeAndText {
  std::string code;
  std::string text;
  bool operator==(const CodeAndText&) const = default;
};

// The lines of an area, in page order.
std::vector<CodeAndText> getLineList(const SiteConfig& site, const SiteCode& areaCode);

// The sections of a line, its main section ("first～last") and its station names.
struct SectionList {
  std::vector<CodeAndText> sections;
  std::string mainSection;
  std::vector<std::string> stations;
};
SectionList getSectionList(const SiteConfig& site, const SiteCode& lineCode);

// ---- The stages' working structures ----

// A map from text that keeps its keys in the order they were first set: a key set again keeps its
// place and takes the new value (as the record's maps do).
template <class T>
class OrderedMap {
 public:
  using Item = std::pair<std::string, T>;
  T& operator[](const std::string& key) {
    auto [it, added] = index_.try_emplace(key, items_.size());
    if (added) items_.emplace_back(key, T{});
    return items_[it->second].second;
  }
  const T* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  T* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  std::vector<Item> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A station of the line page: its name and its timetable pages. The copy that closes a loop line
// has no pages and names the station it copies.
struct Station {
  std::string name;
  std::vector<std::string> urls;
  std::optional<std::int64_t> loopStationIndex;
};
using Stations = std::vector<Station>;

// What a station timetable says of one departure (keyed "<HHMM>-<station>-<train number>").
struct StationTime {
  std::string type;
  std::string destination;
  std::int64_t direction = 0;  // the page's tab that lists it
};

// A type of train as the station timetables show it.
struct TrainType {
  std::vector<std::string> classes;  // the classes of its links, which the style sheet colours
  std::string shortName;
  std::optional<std::string> colorCode;
};

// train number -> train index -> the train page's address.
using TrainUrlList = OrderedMap<OrderedMap<std::string>>;

struct StationTables {
  TrainUrlList trainURLList;
  OrderedMap<StationTime> stationTimeList;
  OrderedMap<TrainType> types;  // by the type's name
  std::string created;          // the latest revision date of the pages, as digits
};

// One row of a train page, with what the station timetable listed for it.
struct TrainStop {
  std::string name;
  std::optional<std::string> direction;  // "DN" or "UP"
  std::optional<std::string> arr, dep;
  std::string platform;
  std::string number;
  std::optional<std::string> type, destination;
  std::optional<std::int64_t> stationDirection;  // the listing's tab; a working field of addDirection
  bool operator==(const TrainStop&) const = default;
};

struct Train {
  std::string url;
  std::string number;
  std::string origin;
  std::string destination;
  std::string type;
  std::vector<std::string> notes;
  std::vector<TrainStop> timetable;
};

// The trains of one timetable ("<created>改正"), keyed "<number>:<origin>-<destination>:0".
struct TrainDia {
  std::string name;
  OrderedMap<Train> trains;
};

// ---- Stage 1: the line's stations ----

// The stations of the line page of `lineCode`, each with its one timetable address.
Stations getStationList(const SiteConfig& site, const SiteCode& lineCode);

// ---- Stage 2: station timetables, train pages to read, types and colours ----

// The station timetables of `date`: the train pages to read, the departures, the types with their
// colours and the revision date.
StationTables getTrainByStation(const SiteConfig& site, const Stations& stations, const SiteDate& date);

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
void assignTypeColors(OrderedMap<TrainType>& types, const std::vector<std::string>& styleLines);

// A revision date "Y-M-D" as digits, every part padded to two: 2020-3-1 -> 20200301.
std::string revisionDateDigits(std::string_view datetime);

// ---- Stage 3: train pages ----

// Every train page of `trainURLList`, in one dia named "<created>改正". Of two pages that give one
// key, the one with more stops is kept (the first on equal counts), in the key's first place.
TrainDia getTrainByTimetable(const SiteConfig& site, const std::string& created, const TrainUrlList& trainURLList,
                             const OrderedMap<StationTime>& stationTimeList);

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
                       const Stations& stations);

// The stations with the loop station's copy, and the trains with second rounds dropped and copies named.
struct LoopLine {
  Stations stations;
  TrainDia trains;
};
LoopLine loopLineFormat(const std::string& loopStation, const std::optional<std::string>& loopStationPos,
                        const Stations& stations, const TrainDia& trains);

// The trains with "DN"/"UP" on the stops on the line and every stationDirection cleared.
TrainDia addDirection(const Stations& stations, const TrainDia& trains);

// ---- The whole pipeline ----

// The TrainData record of a line, its members in the order railwayData, stations, trainURLList,
// stationTimeList, types, trains. The loop settings are checked before the long fetch.
model::TrainData load(const SiteConfig& site, const std::string& lineName, const SiteCode& lineId,
                      const SiteDate& inputDate, const std::optional<std::string>& loopStation,
                      const std::optional<std::string>& loopStationPos);

}  // namespace kestrune::sitescrape
