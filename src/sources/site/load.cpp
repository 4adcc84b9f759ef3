// The site conversion: the stages run in order, and their results fill one typed record.
#include "common/error.h"
#include "model/layouts.h"
#include "sources/site/scraper.h"

#include <boost/json.hpp>

#include <unordered_map>

namespace kestrune::sitescrape {
namespace {

using model::Field;
using model::Kind;
using model::Member;

namespace json = boost::json;

// The site-only values the record keeps as they are: lists and maps of texts.
json::array textList(const std::vector<std::string>& items) {
  // An empty list gives an empty array, not null, so the url, class and note members are arrays in
  // every case.
  json::array out;
  out.reserve(items.size());
  for (const auto& item : items) out.emplace_back(json::string(item));
  return out;
}

// Fills the record from the stages' results; a text used by many fields is stored once.
class RecordBuilder {
 public:
  // The builder keeps a reference to the record, which must outlive it. The fields it caches were
  // made by that record, so one builder serves one record.
  explicit RecordBuilder(model::TrainData& data) : d_(data) {}

  // The lookup and the insertion are one step: a new text gets an empty slot that is filled from
  // the record, a known one returns the field made earlier. A station name that appears in 500
  // stops is thus added once.
  Field text(const std::string& t) {
    auto [it, added] = texts_.try_emplace(t);
    if (added) it->second = d_.add(t);
    return it->second;
  }
  // A missing value becomes null, while an empty text stays an empty text.
  Field optionalText(const std::optional<std::string>& t) { return t ? text(*t) : null(); }
  static Field null() { return Field(0, 0, Kind::null); }

  void header(const std::string& lineName, const SiteCode& lineId, const SiteDate& inputDate,
              const std::string& created) {
    d_.setHeaderValue("name", d_.add(lineName));
    d_.setHeaderValue("lineId", d_.add(lineId.text()));
    d_.setHeaderValue("inputDate", d_.add(inputDate.text()));
    // The two direction names are constants, not read from the site.
    d_.setHeaderValue("ascendingDirectionName", d_.add("下り"));
    d_.setHeaderValue("descendingDirectionName", d_.add("上り"));
    d_.setHeaderValue("created", d_.add(created));
  }

  // The two lists have no typed place filled here, so they are turned into JSON values and
  // attached to the layout as extra members. The other names in the layout only fix the order;
  // their data comes from header, stations, types and dia.
  void record(const StationTables& tables) {
    const Member urlList{d_.add("trainURLList"), model::addValue(d_, trainUrlList(tables.trainURLList))};
    const Member timeList{d_.add("stationTimeList"), model::addValue(d_, stationTimeList(tables.stationTimeList))};
    d_.layout = model::makeLayout(d_, model::Entity::record,
                                  {"railwayData", "stations", "trainURLList", "stationTimeList", "types", "trains"},
                                  {urlList, timeList});
  }

  void stations(const Stations& stations) {
    // The key is added once before the loop and shared by the layouts of all stations that have a
    // url.
    const Field urlKey = d_.add("url");
    for (const Station& s : stations) {
      model::Station station;
      station.name = text(s.name);
      // The copy that closes a loop line has no pages, so its layout carries the index of the
      // station it copies in place of url. An index of 0 is a valid value: the test is for
      // presence, not for zero.
      if (s.loopStationIndex) {
        station.loopStationIndex = d_.add(std::to_string(*s.loopStationIndex), Kind::number);
        station.layout = model::makeLayout(d_, model::Entity::station, {"name", "loopStationIndex"});
      } else {
        station.layout = model::makeLayout(d_, model::Entity::station, {"name", "url"},
                                           {Member{urlKey, model::addValue(d_, textList(s.urls))}});
      }
      d_.stations.push_back(station);
    }
  }

  void types(const OrderedMap<TrainType>& types) {
    const Field classKey = d_.add("class");
    for (const auto& [name, t] : types) {
      model::Type type;
      type.name = text(name);
      type.shortName = d_.add(t.shortName);
      // The fallback also covers a type that arrives with no colour set, so the record's colorCode
      // is never missing.
      type.colorCode = d_.add(t.colorCode.value_or("#000000"));
      type.layout = model::makeLayout(d_, model::Entity::type, {"class", "short", "colorCode"},
                                      {Member{classKey, model::addValue(d_, textList(t.classes))}});
      d_.types.push_back(type);
    }
  }

  void dia(const TrainDia& trains) {
    model::Dia dia;
    dia.name = d_.add(trains.name);
    // The loop variable hides the method of the same name, hence the call through this.
    for (const auto& [key, train] : trains.trains) dia.trains.push_back(this->train(key, train));
    d_.dias.push_back(std::move(dia));
  }

 private:
  static json::object trainUrlList(const TrainUrlList& list) {
    json::object out;
    out.reserve(list.size());
    for (const auto& [number, indexes] : list) {
      // The new entry starts as null and is made an object here. The inner loop adds only to that
      // object, so the reference into the outer one stays valid. Result: {"<number>": {"<index>":
      // {"url": "<address>"}}}, in the order of the list.
      json::object& pages = out[number].emplace_object();
      for (const auto& [index, url] : indexes) pages[index] = json::object{{"url", url}};
    }
    return out;
  }

  static json::object stationTimeList(const OrderedMap<StationTime>& list) {
    // Type and destination become JSON texts, the direction a JSON number.
    json::object out;
    out.reserve(list.size());
    for (const auto& [key, time] : list)
      out[key] = json::object{{"type", time.type}, {"destination", time.destination}, {"direction", time.direction}};
    return out;
  }

  model::Train train(const std::string& key, const Train& t) {
    model::Train train;
    train.key = d_.add(key);
    train.number = text(t.number);
    train.destination = text(t.destination);
    // The value is written as JSON text already and marked as a list, so it has to stay valid
    // JSON.
    train.name = d_.add(R"(["",0])", Kind::list);
    train.note = model::addValue(d_, textList(t.notes));
    // Set even when the page gave no stops; the timetable is then present but empty.
    train.hasTimetable = true;
    // The layout names the members in order, and those without a typed field set above are passed
    // along with their values. The site gives no via, direction or fare type for the whole train,
    // so these are null. The address goes in without the text cache, unlike origin and type, which
    // repeat across trains.
    train.layout = model::makeLayout(
        d_, model::Entity::train,
        {"url", "number", "origin", "destination", "via", "type", "name", "distance", "direction", "fareType", "note",
         "timetable"},
        {Member{keyText("url"), d_.add(t.url)}, Member{keyText("origin"), text(t.origin)},
         Member{keyText("via"), null()}, Member{keyText("type"), text(t.type)}, Member{keyText("distance"), number0()},
         Member{keyText("direction"), null()}, Member{keyText("fareType"), null()}});
    train.timetable.reserve(t.timetable.size());
    for (const TrainStop& s : t.timetable) train.timetable.push_back(stop(s));
    return train;
  }

  // Times, direction, type and destination may be missing and then become null; platform and
  // number are plain texts and may be empty. The stop's stationDirection is not written, being
  // only a working field of the stages.
  model::Stop stop(const TrainStop& s) {
    model::Stop stop;
    stop.name = text(s.name);
    stop.direction = optionalText(s.direction);
    stop.arr = optionalText(s.arr);
    stop.dep = optionalText(s.dep);
    stop.platform = text(s.platform);
    stop.type = optionalText(s.type);
    // The empty note list is added at the first stop and shared by all later ones: 1000 trains of
    // 20 stops need one "[]", not 20000.
    if (!noNote_.present()) noNote_ = d_.add("[]", Kind::list);
    stop.layout = model::makeLayout(
        d_, model::Entity::stop,
        {"name", "direction", "arr", "dep", "platform", "number", "type", "destination", "note"},
        {Member{keyText("number"), text(s.number)}, Member{keyText("destination"), optionalText(s.destination)},
         Member{keyText("note"), noNote_}});
    return stop;
  }

  // The keys of other members, stored once each as a text of their own.
  Field keyText(const char* key) { return text(key); }
  // The zero needs a cache of its own, because text() would store it as a text and not as a
  // number.
  Field number0() {
    if (!zero_.present()) zero_ = d_.add("0", Kind::number);
    return zero_;
  }

  model::TrainData& d_;
  std::unordered_map<std::string, Field> texts_;
  Field noNote_, zero_;
};

}  // namespace

model::TrainData load(const SiteConfig& site, const std::string& lineName, const SiteCode& lineId,
                      const SiteDate& inputDate, const std::optional<std::string>& loopStation,
                      const std::optional<std::string>& loopStationPos) {
  // Not const, because the loop stage may replace the list with one that has the loop station's
  // copy.
  Stations stations = getStationList(site, lineId);
  // Loop settings that name no station fail here, before the long fetch.
  if (loopStation) checkLoopStations(loopStation, loopStationPos, stations);

  // These tables steer the next stage: which train pages to read, what was listed for each
  // departure, and the date that names the dia.
  const StationTables tables = getTrainByStation(site, stations, inputDate);
  TrainDia trains = getTrainByTimetable(site, tables.created, tables.trainURLList, tables.stationTimeList);
  // A loopStationPos without a loopStation has no effect. The loop stage runs before the
  // directions, so that addDirection sees the list with the copy and the trains already cut to
  // match it.
  if (loopStation) {
    site.progress.report(progress::Stage{progress::StageId::siteLoop, std::nullopt});
    LoopLine loop = loopLineFormat(*loopStation, loopStationPos, stations, trains);
    // Stations and trains are replaced together, since the copies named in the trains refer to the
    // new station list.
    stations = std::move(loop.stations);
    trains = std::move(loop.trains);
  }
  site.progress.report(progress::Stage{progress::StageId::siteDirections, std::nullopt});
  trains = addDirection(stations, trains);

  // The record is begun only after every stage has succeeded; a stage that throws leaves no
  // half-filled record behind.
  model::TrainData data;
  RecordBuilder record(data);
  record.header(lineName, lineId, inputDate, tables.created);
  record.record(tables);
  record.stations(stations);
  record.types(tables.types);
  record.dia(trains);
  // Runs last, when both the stations and the trains' stops are in the record.
  data.resolveStations();
  return data;
}

}  // namespace kestrune::sitescrape
