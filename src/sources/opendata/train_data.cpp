#include "sources/opendata/train_data.h"

#include "common/error.h"
#include "common/nearest.h"
#include "sources/opendata/timetable_list.h"
#include "text/unicode.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kestrune::opendata {

namespace {

namespace bj = boost::json;

struct CalendarDia {
  const char* calendar;
  const char* dia;
};
constexpr CalendarDia kCalendars[] = {
    {"Weekday", "平日"}, {"SaturdayHoliday", "土休日"}, {"Saturday", "土曜"}, {"Holiday", "休日"}};

const char* const kMiddleDot = "・";

std::string beforeT(std::string_view s) { return std::string(s.substr(0, s.find('T'))); }

bj::value rawOrNull(const Value& v) { return v.isAbsent() ? bj::value(nullptr) : v.raw(); }

bj::array noteList(const Value& v, const std::vector<std::string>& order) {
  bj::array out;
  if (auto text = byPreference(v.isAbsent() ? nullptr : &v.raw(), order)) out.emplace_back(*text);
  return out;
}

std::string stationKey(const odpt& station) {
  const std::string& id = station.id();
  size_t dot = id.rfind('.');
  return dot == std::string::npos ? id : id.substr(dot + 1);
}

// A train name: a language map by preference, or a list of such maps (a train that runs under
// several names), each by preference, joined by "・"; null when none is in a preferred language.
bj::value trainNameOf(const Value& v, const std::vector<std::string>& order) {
  if (v.isArray()) {
    std::string joined;
    for (const auto& e : v.array()) {
      auto text = byPreference(&e.raw(), order);
      if (!text) continue;
      if (!joined.empty()) joined += kMiddleDot;
      joined += *text;
    }
    return joined.empty() ? bj::value(nullptr) : bj::value(joined);
  }
  auto text = byPreference(v.isAbsent() ? nullptr : &v.raw(), order);
  return text ? bj::value(*text) : bj::value(nullptr);
}

std::string joinIds(const std::vector<std::string>& ids, const char* separator) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : separator) + id;
  return out;
}

class Builder {
 public:
  Builder(std::string railwayId, const endpoint& ep) : railwayId_(std::move(railwayId)), ep_(ep) {}

  bj::object build();

 private:
  struct Part {
    odpt timetable;
    std::vector<odptObject> stops;
  };
  // The railway's directions: from its own record, else from its trains.
  struct Directions {
    std::optional<odpt> ascending;
    std::optional<odpt> descending;
  };

  // The phases of build().
  static void nameDirections(bj::object& railwayData, const Directions& directions);
  bj::array stationList(const odpt& railway);
  bj::object trainList(const odpt& railway, Directions& directions, bool directionsGiven, bj::object& railwayData);
  TimetableList listCalendar(const odpt& railway, const CalendarDia& c, const Directions& directions);
  std::vector<std::vector<odpt>> listForDirections(const odpt& railway, Directions& directions,
                                                   bj::object& railwayData);
  static void dateHeader(const odpt& first, bj::object& railwayData);
  void addTrains(const char* diaName, const std::vector<odpt>& answer, bj::object& trains);
  bj::object typeTable(const bj::object& trains);

  // Titles of referenced entities. An entity that the endpoint does not have (another
  // operator's station or timetable is often not published where the railway is) is named by the
  // last part of its id and noted for one message; a station of the railway itself is not: its
  // absence fails the build.
  std::string titleOf(const odpt& entity);
  std::string titleOf(const Value& v);
  std::string joinedTitles(const Value& v);
  bj::value titleOrNull(const Value& v);
  bool isPresent(const odpt& station);
  bool absentOutside(const EntityNotFound& e, const odpt& entity);
  void reportAbsences();

  void reportCut(const odpt& railway, const char* diaName, const std::string& calendarId, const CutPart& part);
  std::optional<bool> runsInStationOrder(const odpt& train) const;
  void takeDirections(const odpt& railway, const std::vector<std::vector<odpt>>& lists, std::optional<odpt>& ascending,
                      std::optional<odpt>& descending);

  bj::object makeTrain(const odpt& train);
  bj::array getTimetable(const odpt& train);
  std::vector<odpt> walk(const odpt& train, const std::string& builtRailway, const char* listField,
                         std::unordered_set<std::string>& taken);
  Part loadPart(const odpt& timetable);
  odpt stationOf(const odptObject& stop, const odpt& part);
  bj::object getStationTimetable(const odpt& part, const odptObject& stop, const std::string& direction);
  const std::string& directionOf(const odpt& train);

  std::string railwayId_;
  progress::Sink& progress() const { return ep_.context().progress; }
  const endpoint& ep_;
  const std::vector<std::string> languages_ = langage::of(ep_);
  std::unordered_map<odpt, std::string> directions_;
  std::unordered_set<std::string> ownStations_;               // the ids of the railway's station order
  std::unordered_map<std::string, size_t> stationPositions_;  // their first positions in it
  // Entities named from their ids, and timetables found absent, each once, in order of finding.
  // Remembered for the whole build, so that no lookup of them is repeated.
  std::unordered_map<std::string, std::string> absentNames_;
  std::vector<std::string> absentOrder_;
  std::unordered_set<std::string> missingTimetables_;
  std::vector<std::string> missingOrder_;
};

std::string lastIdPart(const std::string& id) { return namePartsOf(id).back(); }

bool Builder::absentOutside(const EntityNotFound& e, const odpt& entity) {
  if (e.id() != entity.id() || ownStations_.contains(entity.id())) return false;
  if (absentNames_.emplace(entity.id(), lastIdPart(entity.id())).second) absentOrder_.push_back(entity.id());
  return true;
}

std::string Builder::titleOf(const odpt& entity) {
  if (auto it = absentNames_.find(entity.id()); it != absentNames_.end()) return it->second;
  try {
    return entity.str();
  } catch (const EntityNotFound& e) {
    if (!absentOutside(e, entity)) throw;
    return absentNames_.at(entity.id());
  }
}

// The title of a referenced entity, or the text itself when the value is no reference.
std::string Builder::titleOf(const Value& v) {
  if (v.isProxy()) return titleOf(v.proxy());
  if (v.isText()) return v.text();
  return bj::serialize(v.raw());
}

// Titles of a list of references joined by "・"; the empty text when absent, null or empty.
std::string Builder::joinedTitles(const Value& v) {
  if (v.isNone()) return "";
  if (!v.isArray()) return titleOf(v);
  std::string out;
  bool first = true;
  for (const auto& e : v.array()) {
    if (e.isNone()) continue;
    if (!first) out += kMiddleDot;
    out += titleOf(e);
    first = false;
  }
  return out;
}

bj::value Builder::titleOrNull(const Value& v) {
  if (v.isNone()) return nullptr;
  return bj::value(titleOf(v));
}

// The presence test of a stop's station; an absent station outside the railway counts as given
// (it is named from its id).
bool Builder::isPresent(const odpt& station) {
  if (absentNames_.contains(station.id())) return true;
  try {
    return station.present();
  } catch (const EntityNotFound& e) {
    if (!absentOutside(e, station)) throw;
    return true;
  }
}

void Builder::reportAbsences() {
  if (!missingOrder_.empty())
    progress().report(progress::Message{"次の列車時刻表のデータが存在しないため、直通運転をその手前で打ち切りました: " +
                                        joinIds(missingOrder_, "、")});
  if (!absentOrder_.empty()) {
    std::vector<std::string> named;
    for (const auto& id : absentOrder_) named.push_back(absentNames_.at(id) + " (" + id + ")");
    progress().report(
        progress::Message{"次のデータが存在しないため、ID の末尾を名前にしました: " + joinIds(named, "、")});
  }
}

odpt requireReference(const odpt& entity, const char* name, const char* key) {
  Value v = entity.field(name);
  if (!v.isProxy()) throw Error(ErrorKind::service, entity.id() + " に " + key + " がありません");
  return v.proxy();
}

std::optional<odpt> optionalReference(const odpt& entity, const char* name) {
  Value v = entity.field(name);
  if (!v.isProxy()) return std::nullopt;
  return v.proxy();
}

void Builder::reportCut(const odpt& railway, const char* diaName, const std::string& calendarId, const CutPart& part) {
  std::string what = railway.str() + " (" + railwayId_ + ") の" + diaName + " (" + calendarId + ")";
  if (!part.direction.empty()) what += "・" + titleOf(odpt(part.direction, ep_));
  if (!part.trainType.empty()) what += "・" + titleOf(odpt(part.trainType, ep_));
  progress().report(progress::Message{cutWarning(what + "の列車", ep_)});
}

// Whether a train's own stops on the line run in the station order (the last of them stands later
// in it than the first), against it, or neither (fewer than two places on the line).
std::optional<bool> Builder::runsInStationOrder(const odpt& train) const {
  Value objects = train.field("trainTimetableObject");
  if (!objects.isArray()) return std::nullopt;
  std::optional<size_t> first, last;
  for (const auto& o : objects.raw().get_array()) {
    if (!o.is_object()) continue;
    for (const char* key : {"odpt:departureStation", "odpt:arrivalStation"}) {
      const auto* id = o.get_object().if_contains(key);
      if (!id || !id->is_string()) continue;
      auto it = stationPositions_.find(std::string(id->get_string()));
      if (it == stationPositions_.end()) continue;
      if (!first) first = it->second;
      last = it->second;
      break;
    }
  }
  if (!first || *first == *last) return std::nullopt;
  return *last > *first;
}

void Builder::takeDirections(const odpt& railway, const std::vector<std::vector<odpt>>& lists,
                             std::optional<odpt>& ascending, std::optional<odpt>& descending) {
  struct Votes {
    odpt direction;
    long score = 0;  // trains in station order, less those against it
  };
  std::vector<Votes> votes;  // in order of first appearance
  bool anyTrain = false;
  for (const auto& list : lists)
    for (const auto& train : list) {
      anyTrain = true;
      Value dir = train.field("railDirection");
      if (!dir.isProxy()) continue;
      auto it = std::find_if(votes.begin(), votes.end(), [&](const Votes& v) { return v.direction == dir.proxy(); });
      if (it == votes.end()) it = votes.insert(votes.end(), Votes{dir.proxy()});
      if (auto forward = runsInStationOrder(train)) it->score += *forward ? 1 : -1;
    }
  if (!anyTrain)
    throw Error(ErrorKind::service,
                railway.str() + " (" + railwayId_ + "): この路線の列車時刻表はサービスにありません");
  if (votes.empty())
    throw Error(ErrorKind::service, railwayId_ + " にも列車時刻表にも odpt:railDirection がありません");
  auto other = [&](const odpt& taken) -> std::optional<odpt> {
    for (const auto& v : votes)
      if (!(v.direction == taken)) return v.direction;
    return std::nullopt;
  };
  if (ascending) {
    descending = other(*ascending);
  } else if (descending) {
    ascending = other(*descending);
  } else {
    // The direction most in station order ascends (the first named on a tie), the one most
    // against it descends.
    auto best = votes.begin(), worst = votes.begin();
    for (auto it = votes.begin(); it != votes.end(); ++it) {
      if (it->score > best->score) best = it;
      if (it->score < worst->score) worst = it;
    }
    if (votes.size() == 1) {
      (best->score >= 0 ? ascending : descending) = best->direction;
    } else {
      if (worst == best) worst = best == votes.begin() ? votes.begin() + 1 : votes.begin();
      ascending = best->direction;
      descending = worst->direction;
    }
  }
}

// Each phase of the build is a function of its own; the progress stages are reported here, in
// order.
bj::object Builder::build() {
  odpt railway(railwayId_, ep_);
  bj::object railwayData;

  progress().report(progress::Stage{progress::StageId::odptRailway, std::nullopt});
  odpt oper = requireReference(railway, "operator", "odpt:operator");
  // Many railway records name no rail directions; their trains' timetables do (stage 3).
  Directions directions{optionalReference(railway, "ascendingRailDirection"),
                        optionalReference(railway, "descendingRailDirection")};
  const bool directionsGiven = directions.ascending && directions.descending;
  railwayData["name"] = oper.str() + railway.str();
  if (directionsGiven) nameDirections(railwayData, directions);

  progress().report(progress::Stage{progress::StageId::odptStations, std::nullopt});
  bj::array stations = stationList(railway);

  progress().report(progress::Stage{progress::StageId::odptTrains, std::nullopt});
  bj::object trains = trainList(railway, directions, directionsGiven, railwayData);

  reportAbsences();

  progress().report(progress::Stage{progress::StageId::odptLoop, std::nullopt});
  renumberRepeatedStations(stations, trains);

  progress().report(progress::Stage{progress::StageId::odptTypes, std::nullopt});
  bj::object types = typeTable(trains);

  bj::object record;
  record["railwayData"] = std::move(railwayData);
  record["stations"] = std::move(stations);
  record["trains"] = std::move(trains);
  record["types"] = std::move(types);
  return record;
}

void Builder::nameDirections(bj::object& railwayData, const Directions& directions) {
  if (directions.ascending) railwayData["ascendingDirectionName"] = directions.ascending->str();
  if (directions.descending) railwayData["descendingDirectionName"] = directions.descending->str();
}

bj::array Builder::stationList(const odpt& railway) {
  Value order = railway.field("stationOrder");
  if (!order.isArray()) throw Error(ErrorKind::service, railwayId_ + " に odpt:stationOrder がありません");
  bj::array stations;
  for (const auto& element : order.array()) {
    if (!element.isObject() || !element.object().contains("odpt:stationTitle"))
      throw Error(ErrorKind::service, railwayId_ + " の odpt:stationOrder に odpt:stationTitle のない駅があります");
    const odptObject entry = element.object();
    const Value id = entry.member("odpt:station");
    if (id.isProxy()) {
      ownStations_.insert(id.proxy().id());
      stationPositions_.emplace(id.proxy().id(), stations.size());
    }
    auto title = byPreference(&entry.raw().at("odpt:stationTitle"), languages_);
    if (!title) {
      // The railway's own data is broken: a station of the line needs a name.
      const std::string which = id.isProxy() ? id.proxy().id() : std::to_string(stations.size() + 1) + " 番目の駅";
      throw Error(ErrorKind::service,
                  railwayId_ + " の駅 " + which + " に優先する言語の駅名 (odpt:stationTitle) がありません");
    }
    bj::object station;
    station["name"] = *title;
    stations.push_back(std::move(station));
  }
  return stations;
}

TimetableList Builder::listCalendar(const odpt& railway, const CalendarDia& c, const Directions& directions) {
  std::vector<std::string> knownDirections;
  for (const auto* d : {&directions.ascending, &directions.descending})
    if (*d) knownDirections.push_back((*d)->id());
  const std::string calendarId = std::string("odpt.Calendar:") + c.calendar;
  TimetableList list = listTrainTimetables(railwayId_, calendarId, knownDirections, ep_);
  for (const auto& part : list.cut) reportCut(railway, c.dia, calendarId, part);
  return list;
}

std::vector<std::vector<odpt>> Builder::listForDirections(const odpt& railway, Directions& directions,
                                                          bj::object& railwayData) {
  std::vector<std::vector<odpt>> listed;
  std::vector<bool> split;
  for (const auto& c : kCalendars) {
    TimetableList list = listCalendar(railway, c, directions);
    split.push_back(list.split);
    listed.push_back(std::move(list.timetables));
  }
  takeDirections(railway, listed, directions.ascending, directions.descending);
  nameDirections(railwayData, directions);
  // Parts asked for by direction before the directions were known: ascending first, as for a
  // railway that names them.
  for (size_t i = 0; i < listed.size(); ++i)
    if (split[i])
      std::stable_partition(listed[i].begin(), listed[i].end(), [&](const odpt& train) {
        Value dir = train.field("railDirection");
        return directions.ascending && dir.isProxy() && dir.proxy() == *directions.ascending;
      });
  return listed;
}

void Builder::dateHeader(const odpt& first, bj::object& railwayData) {
  Value date = first.field("dc_date");
  if (!date.isText()) throw Error(ErrorKind::service, first.id() + " に dc:date がありません");
  Value issued = first.field("dct_issued");
  if (!issued.isText()) throw Error(ErrorKind::service, first.id() + " に dct:issued がありません");
  railwayData["version"] = beforeT(date.text());
  railwayData["created"] = beforeT(issued.text());
}

void Builder::addTrains(const char* diaName, const std::vector<odpt>& answer, bj::object& trains) {
  // Train key -> (dia, train); a later train of the same key replaces the earlier in its place.
  std::vector<std::tuple<std::string, std::string, bj::object>> made;
  std::unordered_map<std::string, size_t> index;
  for (const auto& train : answer) {
    bj::object t = makeTrain(train);
    std::string dia = std::string(diaName) + "_" + std::string(t["issued"].get_string());
    const auto parts = train.id().substr(train.id().find(':') + 1);
    std::string key = parts.substr(0, parts.find(':'));
    if (auto it = index.find(key); it != index.end()) {
      made[it->second] = {key, std::move(dia), std::move(t)};
    } else {
      index.emplace(key, made.size());
      made.emplace_back(key, std::move(dia), std::move(t));
    }
  }
  for (auto& [key, dia, train] : made) {
    if (!trains.contains(dia)) trains[dia] = bj::object();
    trains[dia].get_object()[key] = std::move(train);
  }
}

bj::object Builder::trainList(const odpt& railway, Directions& directions, bool directionsGiven,
                              bj::object& railwayData) {
  // With the directions given, each calendar is listed and made in turn; else every calendar is
  // listed first, for the directions its trains name.
  std::vector<std::vector<odpt>> listed;
  if (!directionsGiven) listed = listForDirections(railway, directions, railwayData);
  if (directions.ascending) directions_.emplace(*directions.ascending, "DN");
  if (directions.descending) directions_.emplace(*directions.descending, "UP");
  bj::object trains;
  bool headerDated = false;
  for (size_t calendarIndex = 0; calendarIndex < std::size(kCalendars); ++calendarIndex) {
    std::vector<odpt> answer = directionsGiven ? listCalendar(railway, kCalendars[calendarIndex], directions).timetables
                                               : std::move(listed[calendarIndex]);
    if (answer.empty()) continue;
    if (!headerDated) {
      dateHeader(answer.front(), railwayData);
      headerDated = true;
    }
    addTrains(kCalendars[calendarIndex].dia, answer, trains);
  }
  return trains;
}

bj::object Builder::typeTable(const bj::object& trains) {
  // Type names in order of first occurrence (trains before their stops). A null type has no
  // entry of its own: the converter gives such a stop the type of the stops around it. A train
  // with no type at all (the service leaves "odpt:trainType" out on some) is converted under the
  // empty type name, which gets an entry.
  std::vector<std::string> typeNames;
  std::unordered_set<std::string> seen;
  auto addType = [&](const bj::value& v) {
    if (v.is_string() && seen.insert(std::string(v.get_string())).second) typeNames.emplace_back(v.get_string());
    return v.is_string();
  };
  for (const auto& dia : trains)
    for (const auto& train : dia.value().get_object()) {
      const auto& t = train.value().get_object();
      bool typed = addType(t.at("type"));
      for (const auto& stop : t.at("timetable").get_array()) typed = addType(stop.get_object().at("type")) || typed;
      if (!typed) addType(bj::value(""));
    }
  std::mt19937 rng = colourRandom(railwayId_, typeNames);
  const std::vector<std::string> colours = makeColours(typeNames.size(), rng);
  bj::object types;
  for (size_t i = 0; i < typeNames.size(); ++i) {
    bj::object entry;
    entry["short"] = getShortTypeName(typeNames[i]);
    entry["colorCode"] = "#" + colours[i];
    types[typeNames[i]] = std::move(entry);
  }
  return types;
}

bj::object Builder::makeTrain(const odpt& train) {
  bj::object t;
  Value issued = train.field("dct_issued");
  if (issued.isNone()) throw Error(ErrorKind::service, train.id() + " に dct:issued がありません");
  t["issued"] = issued.raw();
  t["number"] = rawOrNull(train.field("trainNumber"));
  t["origin"] = joinedTitles(train.field("originStation"));
  t["destination"] = joinedTitles(train.field("destinationStation"));
  if (Value via = train.field("viaRailway"); !via.isAbsent())
    t["via"] = joinedTitles(via);
  else if (Value viaStation = train.field("viaStation"); !viaStation.isAbsent())
    t["via"] = joinedTitles(viaStation);
  else
    t["via"] = nullptr;
  t["type"] = titleOrNull(train.field("trainType"));
  t["name"] = bj::array{trainNameOf(train.field("trainName"), languages_), 0};
  t["distance"] = 0;
  t["owner"] = titleOrNull(train.field("trainOwner"));
  t["fareType"] = rawOrNull(train.field("needExtraFee"));
  t["note"] = noteList(train.field("note"), languages_);
  t["timetable"] = getTimetable(train);
  return t;
}

const std::string& Builder::directionOf(const odpt& train) {
  Value dir = train.field("railDirection");
  if (dir.isProxy())
    if (auto it = directions_.find(dir.proxy()); it != directions_.end()) return it->second;
  throw Error(ErrorKind::service, train.id() + " の odpt:railDirection が路線の方向ではありません");
}

std::vector<odpt> Builder::walk(const odpt& train, const std::string& builtRailway, const char* listField,
                                std::unordered_set<std::string>& taken) {
  std::vector<odpt> found;
  odpt current = train;
  for (;;) {
    Value list = current.field(listField);
    if (!list.isArray()) break;
    std::optional<odpt> next;
    for (const auto& v : list.array()) {
      if (!v.isProxy()) continue;
      odpt candidate = v.proxy();
      // A timetable that the endpoint does not have ends the chain there.
      if (missingTimetables_.contains(candidate.id())) break;
      Value railway;
      try {
        railway = candidate.field("railway");
      } catch (const EntityNotFound& e) {
        if (e.id() != candidate.id()) throw;
        missingTimetables_.insert(candidate.id());
        missingOrder_.push_back(candidate.id());
        break;
      }
      if (railway.isAbsent() || railway.raw() != bj::value(builtRailway)) {
        next = candidate;
        break;
      }
    }
    // A chain that returns to a part already taken ends there.
    if (!next || !taken.insert(next->id()).second) break;
    found.push_back(*next);
    current = *next;
  }
  return found;
}

Builder::Part Builder::loadPart(const odpt& timetable) {
  Value objects = timetable.field("trainTimetableObject");
  Part part{timetable, {}};
  if (objects.isArray())
    for (const auto& o : objects.array())
      if (o.isObject()) part.stops.push_back(o.object());
  if (part.stops.empty()) throw Error(ErrorKind::service, timetable.id() + " に停車駅がありません");
  return part;
}

odpt Builder::stationOf(const odptObject& stop, const odpt& part) {
  if (Value dep = stop.field("departureStation"); dep.isProxy()) {
    odpt station = dep.proxy();
    if (isPresent(station)) return station;
  }
  if (Value arr = stop.field("arrivalStation"); arr.isProxy()) return arr.proxy();
  throw Error(ErrorKind::service, part.id() + " に発着駅のない停車駅があります");
}

bj::object Builder::getStationTimetable(const odpt& part, const odptObject& stop, const std::string& direction) {
  bj::object entry;
  entry["name"] = titleOf(stationOf(stop, part));
  entry["direction"] = direction;
  entry["arr"] = rawOrNull(stop.field("arrivalTime"));
  entry["dep"] = rawOrNull(stop.field("departureTime"));
  if (Value number = stop.field("platformNumber"); !number.isNone())
    entry["platform"] = number.raw();
  else if (Value name = stop.field("platformName"); name.isObject()) {
    // The service gives platform names as language maps; the converter needs a text.
    auto text = byPreference(&name.raw(), languages_);
    entry["platform"] = text ? bj::value(*text) : bj::value(nullptr);
  } else
    entry["platform"] = rawOrNull(name);
  entry["number"] = rawOrNull(part.field("trainNumber"));
  entry["type"] = titleOrNull(part.field("trainType"));
  entry["destination"] = joinedTitles(part.field("destinationStation"));
  entry["note"] = noteList(stop.field("note"), languages_);
  return entry;
}

bj::array Builder::getTimetable(const odpt& train) {
  const std::string direction = directionOf(train);
  Value ownRailway = train.field("railway");
  const std::string builtRailway =
      ownRailway.isProxy() ? ownRailway.proxy().id() : (ownRailway.isText() ? ownRailway.text() : railwayId_);

  std::unordered_set<std::string> taken{train.id()};
  std::vector<odpt> earlier = walk(train, builtRailway, "previousTrainTimetable", taken);
  std::vector<odpt> later = walk(train, builtRailway, "nextTrainTimetable", taken);
  std::vector<odpt> order(earlier.rbegin(), earlier.rend());
  order.push_back(train);
  order.insert(order.end(), later.begin(), later.end());

  bj::array entries;
  std::optional<std::string> lastKey;
  for (const auto& timetable : order) {
    Part part = loadPart(timetable);
    size_t from = 0;
    if (lastKey && *lastKey == stationKey(stationOf(part.stops.front(), timetable))) {
      // One stop where the parts meet: keep the earlier part's times, fill the missing ones.
      auto& joined = entries.back().get_object();
      auto fill = [&](const char* key, const char* name) {
        const auto& current = joined[key];
        if (!(current.is_string() && !current.get_string().empty()))
          joined[key] = rawOrNull(part.stops.front().field(name));
      };
      fill("arr", "arrivalTime");
      fill("dep", "departureTime");
      from = 1;
    }
    for (size_t i = from; i < part.stops.size(); ++i)
      entries.push_back(getStationTimetable(timetable, part.stops[i], direction));
    lastKey = stationKey(stationOf(part.stops.back(), timetable));
  }
  return entries;
}

}  // namespace

bj::object createTrainJson(const std::string& railway, const endpoint& ep) { return Builder(railway, ep).build(); }

void renumberRepeatedStations(bj::array& stations, bj::object& trains) {
  std::unordered_map<std::string, std::vector<size_t>> positions;
  std::vector<std::string> order;  // names in order of first occurrence
  for (size_t i = 0; i < stations.size(); ++i) {
    const auto* name = stations[i].as_object().if_contains("name");
    if (!name || !name->is_string()) continue;  // an untitled station cannot be numbered
    auto& list = positions[std::string(name->get_string())];
    if (list.empty()) order.emplace_back(name->get_string());
    list.push_back(i);
  }
  auto occurrenceName = [](const std::string& name, size_t k) {
    return k == 0 ? name : name + "(" + std::to_string(k + 1) + ")";
  };
  for (const auto& name : order) {
    const auto& list = positions[name];
    for (size_t k = 1; k < list.size(); ++k) stations[list[k]].as_object()["name"] = occurrenceName(name, k);
  }
  auto singlePosition = [&](const bj::value& stop) -> std::optional<size_t> {
    const auto* name = stop.as_object().if_contains("name");
    if (!name || !name->is_string()) return std::nullopt;
    auto it = positions.find(std::string(name->get_string()));
    if (it == positions.end() || it->second.size() != 1) return std::nullopt;
    return it->second.front();
  };

  for (auto& dia : trains)
    for (auto& train : dia.value().as_object()) {
      auto* timetable = train.value().as_object().if_contains("timetable");
      if (!timetable || !timetable->is_array()) continue;
      auto& stops = timetable->as_array();
      const size_t n = stops.size();
      for (size_t i = 0; i < n; ++i) {
        auto& stop = stops[i].as_object();
        const auto* nameValue = stop.if_contains("name");
        if (!nameValue || !nameValue->is_string()) continue;
        const std::string name(nameValue->get_string());
        auto it = positions.find(name);
        if (it == positions.end() || it->second.size() < 2) continue;
        const std::optional<size_t> anchorStop =
            nearest::outward(i, n, [&](size_t k) { return singlePosition(stops[k]).has_value(); });
        if (!anchorStop) continue;  // no anchor: the plain name, the first occurrence
        const std::optional<size_t> anchor = singlePosition(stops[*anchorStop]);
        const auto& list = it->second;
        size_t best = 0;
        for (size_t k = 1; k < list.size(); ++k) {
          auto dist = [&](size_t pos) { return pos > *anchor ? pos - *anchor : *anchor - pos; };
          if (dist(list[k]) < dist(list[best])) best = k;
        }
        stop["name"] = occurrenceName(name, best);
      }
    }
}

}  // namespace kestrune::opendata
