#include "sources/opendata/train_data.h"

#include "common/error.h"
#include "common/nearest.h"
#include "model/layouts.h"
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

// The keys of a train's and a stop's members that the model keeps as they come, as fields of the
// record's store.
struct MemberKeys {
  explicit MemberKeys(model::TrainData& data)
      : issued(data.add("issued")),
        origin(data.add("origin")),
        via(data.add("via")),
        type(data.add("type")),
        distance(data.add("distance")),
        owner(data.add("owner")),
        fareType(data.add("fareType")),
        number(data.add("number")),
        destination(data.add("destination")),
        note(data.add("note")) {}
  // The train's.
  model::Field issued, origin, via, type, distance, owner, fareType;
  // The stop's.
  model::Field number, destination, note;
};

class Builder {
 public:
  Builder(std::string railwayId, const endpoint& ep) : railwayId_(std::move(railwayId)), ep_(ep) {}

  model::TrainData build();

 private:
  // A train as made, before it takes its place in its dia: its type (kept among the members the
  // model does not interpret) is wanted again for the type table.
  struct MadeTrain {
    model::Train train;
    model::Field type;
    std::string issued;
  };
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
  void nameDirections(const Directions& directions);
  void stationList(const odpt& railway);
  void trainList(const odpt& railway, Directions& directions, bool directionsGiven);
  TimetableList listCalendar(const odpt& railway, const CalendarDia& c, const Directions& directions);
  std::vector<std::vector<odpt>> listForDirections(const odpt& railway, Directions& directions);
  void dateHeader(const odpt& first);
  void addTrains(const char* diaName, const std::vector<odpt>& answer);
  void place(const std::string& diaName, const std::string& key, MadeTrain made);
  void typeTable();

  // Fields of the record's store.
  model::Field text(std::string_view t) { return data_.add(t); }
  model::Field value(const bj::value& v) { return model::addValue(data_, v); }
  model::Field rawOrNull(const Value& v) { return v.isAbsent() ? kNull : value(v.raw()); }

  // Titles of referenced entities. An entity that the endpoint does not have (another
  // operator's station or timetable is often not published where the railway is) is named by the
  // last part of its id and noted for one message; a station of the railway itself is not: its
  // absence fails the build.
  std::string titleOf(const odpt& entity);
  std::string titleOf(const Value& v);
  std::string joinedTitles(const Value& v);
  model::Field titleOrNull(const Value& v);
  bool isPresent(const odpt& station);
  bool absentOutside(const EntityNotFound& e, const odpt& entity);
  void reportAbsences();

  void reportCut(const odpt& railway, const char* diaName, const std::string& calendarId, const CutPart& part);
  std::optional<bool> runsInStationOrder(const odpt& train) const;
  void takeDirections(const odpt& railway, const std::vector<std::vector<odpt>>& lists, std::optional<odpt>& ascending,
                      std::optional<odpt>& descending);

  MadeTrain makeTrain(const odpt& train);
  std::vector<model::Stop> getTimetable(const odpt& train);
  std::vector<odpt> walk(const odpt& train, const std::string& builtRailway, const char* listField,
                         std::unordered_set<std::string>& taken);
  Part loadPart(const odpt& timetable);
  odpt stationOf(const odptObject& stop, const odpt& part);
  model::Stop getStationTimetable(const odpt& part, const odptObject& stop, model::Field direction);
  model::Field directionOf(const odpt& train);

  inline static const model::Field kNull{0, 0, model::Kind::null};

  std::string railwayId_;
  progress::Sink& progress() const { return ep_.context().progress; }
  const endpoint& ep_;
  const std::vector<std::string> languages_ = langage::of(ep_);
  model::TrainData data_;
  const MemberKeys keys_{data_};
  // The dias by name, and the type of each of their trains (in the trains' order).
  std::unordered_map<std::string, size_t> diaIndex_;
  std::vector<std::vector<model::Field>> trainTypes_;
  std::unordered_map<odpt, model::Field> directions_;         // "DN" or "UP"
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

model::Field Builder::titleOrNull(const Value& v) {
  if (v.isNone()) return kNull;
  return text(titleOf(v));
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
model::TrainData Builder::build() {
  odpt railway(railwayId_, ep_);
  data_.layout = model::makeLayout(data_, model::Entity::record, {"railwayData", "stations", "trains", "types"});

  progress().report(progress::Stage{progress::StageId::odptRailway, std::nullopt});
  odpt oper = requireReference(railway, "operator", "odpt:operator");
  // Many railway records name no rail directions; their trains' timetables do (stage 3).
  Directions directions{optionalReference(railway, "ascendingRailDirection"),
                        optionalReference(railway, "descendingRailDirection")};
  const bool directionsGiven = directions.ascending && directions.descending;
  data_.setHeaderValue("name", text(oper.str() + railway.str()));
  if (directionsGiven) nameDirections(directions);

  progress().report(progress::Stage{progress::StageId::odptStations, std::nullopt});
  stationList(railway);

  progress().report(progress::Stage{progress::StageId::odptTrains, std::nullopt});
  trainList(railway, directions, directionsGiven);

  reportAbsences();

  progress().report(progress::Stage{progress::StageId::odptLoop, std::nullopt});
  renumberRepeatedStations(data_);

  progress().report(progress::Stage{progress::StageId::odptTypes, std::nullopt});
  typeTable();

  data_.resolveStations();
  return std::move(data_);
}

void Builder::nameDirections(const Directions& directions) {
  if (directions.ascending) data_.setHeaderValue("ascendingDirectionName", text(directions.ascending->str()));
  if (directions.descending) data_.setHeaderValue("descendingDirectionName", text(directions.descending->str()));
}

void Builder::stationList(const odpt& railway) {
  Value order = railway.field("stationOrder");
  if (!order.isArray()) throw Error(ErrorKind::service, railwayId_ + " に odpt:stationOrder がありません");
  std::vector<model::Station>& stations = data_.stations;
  const model::Layout layout = model::makeLayout(data_, model::Entity::station, {"name"});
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
    model::Station station;
    station.name = text(*title);
    station.layout = layout;
    stations.push_back(station);
  }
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

std::vector<std::vector<odpt>> Builder::listForDirections(const odpt& railway, Directions& directions) {
  std::vector<std::vector<odpt>> listed;
  std::vector<bool> split;
  for (const auto& c : kCalendars) {
    TimetableList list = listCalendar(railway, c, directions);
    split.push_back(list.split);
    listed.push_back(std::move(list.timetables));
  }
  takeDirections(railway, listed, directions.ascending, directions.descending);
  nameDirections(directions);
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

void Builder::dateHeader(const odpt& first) {
  Value date = first.field("dc_date");
  if (!date.isText()) throw Error(ErrorKind::service, first.id() + " に dc:date がありません");
  Value issued = first.field("dct_issued");
  if (!issued.isText()) throw Error(ErrorKind::service, first.id() + " に dct:issued がありません");
  data_.setHeaderValue("version", text(beforeT(date.text())));
  data_.setHeaderValue("created", text(beforeT(issued.text())));
}

void Builder::addTrains(const char* diaName, const std::vector<odpt>& answer) {
  // Train key -> (dia, train); a later train of the same key replaces the earlier in its place.
  std::vector<std::tuple<std::string, std::string, MadeTrain>> made;
  std::unordered_map<std::string, size_t> index;
  for (const auto& train : answer) {
    MadeTrain t = makeTrain(train);
    std::string dia = std::string(diaName) + "_" + t.issued;
    const auto parts = train.id().substr(train.id().find(':') + 1);
    std::string key = parts.substr(0, parts.find(':'));
    if (auto it = index.find(key); it != index.end()) {
      made[it->second] = {key, std::move(dia), std::move(t)};
    } else {
      index.emplace(key, made.size());
      made.emplace_back(key, std::move(dia), std::move(t));
    }
  }
  for (auto& [key, dia, train] : made) place(dia, key, std::move(train));
}

// Dias come in the order of their first trains. A train's key is made once per calendar and each
// dia's name has its calendar's, so no dia has a key twice.
void Builder::place(const std::string& diaName, const std::string& key, MadeTrain made) {
  auto [it, added] = diaIndex_.try_emplace(diaName, data_.dias.size());
  if (added) {
    data_.dias.emplace_back().name = text(diaName);
    trainTypes_.emplace_back();
  }
  made.train.key = text(key);
  data_.dias[it->second].trains.push_back(std::move(made.train));
  trainTypes_[it->second].push_back(made.type);
}

void Builder::trainList(const odpt& railway, Directions& directions, bool directionsGiven) {
  // With the directions given, each calendar is listed and made in turn; else every calendar is
  // listed first, for the directions its trains name.
  std::vector<std::vector<odpt>> listed;
  if (!directionsGiven) listed = listForDirections(railway, directions);
  if (directions.ascending) directions_.emplace(*directions.ascending, text("DN"));
  if (directions.descending) directions_.emplace(*directions.descending, text("UP"));
  bool headerDated = false;
  for (size_t calendarIndex = 0; calendarIndex < std::size(kCalendars); ++calendarIndex) {
    std::vector<odpt> answer = directionsGiven ? listCalendar(railway, kCalendars[calendarIndex], directions).timetables
                                               : std::move(listed[calendarIndex]);
    if (answer.empty()) continue;
    if (!headerDated) {
      dateHeader(answer.front());
      headerDated = true;
    }
    addTrains(kCalendars[calendarIndex].dia, answer);
  }
}

void Builder::typeTable() {
  // Type names in order of first occurrence (trains before their stops). A null type has no
  // entry of its own: the converter gives such a stop the type of the stops around it. A train
  // with no type at all (the service leaves "odpt:trainType" out on some) is converted under the
  // empty type name, which gets an entry.
  std::vector<std::string> typeNames;
  std::unordered_set<std::string> seen;
  auto addType = [&](std::string_view name) {
    if (seen.emplace(name).second) typeNames.emplace_back(name);
  };
  auto addField = [&](model::Field f) {
    if (f.isText()) addType(data_.text(f));
    return f.isText();
  };
  for (size_t d = 0; d < data_.dias.size(); ++d)
    for (size_t i = 0; i < data_.dias[d].trains.size(); ++i) {
      bool typed = addField(trainTypes_[d][i]);
      for (const model::Stop& stop : data_.dias[d].trains[i].timetable) typed = addField(stop.type) || typed;
      if (!typed) addType("");
    }
  std::mt19937 rng = colourRandom(railwayId_, typeNames);
  const std::vector<std::string> colours = makeColours(typeNames.size(), rng);
  const model::Layout layout = model::makeLayout(data_, model::Entity::type, {"short", "colorCode"});
  for (size_t i = 0; i < typeNames.size(); ++i) {
    model::Type& type = data_.types.emplace_back();
    type.name = text(typeNames[i]);
    type.shortName = text(getShortTypeName(typeNames[i]));
    type.colorCode = text("#" + colours[i]);
    type.layout = layout;
  }
}

// The fields are made in the order of the train's keys: a title may be looked up, and lookups
// (and the absences they find) come in that order.
Builder::MadeTrain Builder::makeTrain(const odpt& train) {
  Value issued = train.field("dct_issued");
  if (issued.isNone()) throw Error(ErrorKind::service, train.id() + " に dct:issued がありません");
  // The dia is named after it.
  if (!issued.raw().is_string())
    throw Error(ErrorKind::service, train.id() + " の dct:issued がテキストではありません");
  MadeTrain made;
  made.issued = std::string(issued.raw().get_string());
  model::Train& t = made.train;
  const model::Field issuedField = text(made.issued);
  t.number = rawOrNull(train.field("trainNumber"));
  const model::Field origin = text(joinedTitles(train.field("originStation")));
  t.destination = text(joinedTitles(train.field("destinationStation")));
  model::Field via = kNull;
  if (Value v = train.field("viaRailway"); !v.isAbsent())
    via = text(joinedTitles(v));
  else if (Value viaStation = train.field("viaStation"); !viaStation.isAbsent())
    via = text(joinedTitles(viaStation));
  made.type = titleOrNull(train.field("trainType"));
  t.name = value(bj::array{trainNameOf(train.field("trainName"), languages_), 0});
  const model::Field distance = value(0);
  const model::Field owner = titleOrNull(train.field("trainOwner"));
  const model::Field fareType = rawOrNull(train.field("needExtraFee"));
  t.note = value(noteList(train.field("note"), languages_));
  t.timetable = getTimetable(train);
  t.hasTimetable = true;
  const MemberKeys& k = keys_;
  t.layout = model::makeLayout(data_, model::Entity::train,
                               {"issued", "number", "origin", "destination", "via", "type", "name", "distance", "owner",
                                "fareType", "note", "timetable"},
                               {{k.issued, issuedField},
                                {k.origin, origin},
                                {k.via, via},
                                {k.type, made.type},
                                {k.distance, distance},
                                {k.owner, owner},
                                {k.fareType, fareType}});
  return made;
}

model::Field Builder::directionOf(const odpt& train) {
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

model::Stop Builder::getStationTimetable(const odpt& part, const odptObject& stop, model::Field direction) {
  model::Stop entry;
  entry.name = text(titleOf(stationOf(stop, part)));
  entry.direction = direction;
  entry.arr = rawOrNull(stop.field("arrivalTime"));
  entry.dep = rawOrNull(stop.field("departureTime"));
  if (Value number = stop.field("platformNumber"); !number.isNone())
    entry.platform = value(number.raw());
  else if (Value name = stop.field("platformName"); name.isObject()) {
    // The service gives platform names as language maps; the converter needs a text.
    auto platform = byPreference(&name.raw(), languages_);
    entry.platform = platform ? text(*platform) : kNull;
  } else
    entry.platform = rawOrNull(name);
  const model::Field number = rawOrNull(part.field("trainNumber"));
  entry.type = titleOrNull(part.field("trainType"));
  const model::Field destination = text(joinedTitles(part.field("destinationStation")));
  const model::Field note = value(noteList(stop.field("note"), languages_));
  entry.layout =
      model::makeLayout(data_, model::Entity::stop,
                        {"name", "direction", "arr", "dep", "platform", "number", "type", "destination", "note"},
                        {{keys_.number, number}, {keys_.destination, destination}, {keys_.note, note}});
  return entry;
}

std::vector<model::Stop> Builder::getTimetable(const odpt& train) {
  const model::Field direction = directionOf(train);
  Value ownRailway = train.field("railway");
  const std::string builtRailway =
      ownRailway.isProxy() ? ownRailway.proxy().id() : (ownRailway.isText() ? ownRailway.text() : railwayId_);

  std::unordered_set<std::string> taken{train.id()};
  std::vector<odpt> earlier = walk(train, builtRailway, "previousTrainTimetable", taken);
  std::vector<odpt> later = walk(train, builtRailway, "nextTrainTimetable", taken);
  std::vector<odpt> order(earlier.rbegin(), earlier.rend());
  order.push_back(train);
  order.insert(order.end(), later.begin(), later.end());

  std::vector<model::Stop> entries;
  std::optional<std::string> lastKey;
  for (const auto& timetable : order) {
    Part part = loadPart(timetable);
    size_t from = 0;
    if (lastKey && *lastKey == stationKey(stationOf(part.stops.front(), timetable))) {
      // One stop where the parts meet: keep the earlier part's times, fill the missing ones.
      model::Stop& joined = entries.back();
      auto fill = [&](model::Field& current, const char* name) {
        if (!(current.isText() && current.size() > 0)) current = rawOrNull(part.stops.front().field(name));
      };
      fill(joined.arr, "arrivalTime");
      fill(joined.dep, "departureTime");
      from = 1;
    }
    for (size_t i = from; i < part.stops.size(); ++i)
      entries.push_back(getStationTimetable(timetable, part.stops[i], direction));
    lastKey = stationKey(stationOf(part.stops.back(), timetable));
  }
  return entries;
}

// The station names and where they stand in the line's order.
struct StationPositions {
  explicit StationPositions(const model::TrainData& data) {
    for (size_t i = 0; i < data.stations.size(); ++i) {
      const model::Field name = data.stations[i].name;
      if (!name.isText()) continue;  // an untitled station cannot be numbered
      auto& list = of[std::string(data.text(name))];
      if (list.empty()) order.emplace_back(data.text(name));
      list.push_back(i);
    }
  }
  // The one position of a stop's name; none when the name is no station's or more than one's.
  std::optional<size_t> single(const model::TrainData& data, const model::Stop& stop) const {
    if (!stop.name.isText()) return std::nullopt;
    auto it = of.find(std::string(data.text(stop.name)));
    if (it == of.end() || it->second.size() != 1) return std::nullopt;
    return it->second.front();
  }
  std::unordered_map<std::string, std::vector<size_t>> of;
  std::vector<std::string> order;  // names in order of first occurrence
};

// Names the stops of a repeated station name after the occurrence nearest to their anchors.
void renumberStops(model::TrainData& data, const StationPositions& positions, std::vector<model::Stop>& stops) {
  const size_t n = stops.size();
  for (size_t i = 0; i < n; ++i) {
    model::Stop& stop = stops[i];
    if (!stop.name.isText()) continue;
    auto it = positions.of.find(std::string(data.text(stop.name)));
    if (it == positions.of.end() || it->second.size() < 2) continue;
    const std::optional<size_t> anchorStop =
        nearest::outward(i, n, [&](size_t k) { return positions.single(data, stops[k]).has_value(); });
    if (!anchorStop) continue;  // no anchor: the plain name, the first occurrence
    const size_t anchor = *positions.single(data, stops[*anchorStop]);
    const auto& list = it->second;
    auto dist = [&](size_t pos) { return pos > anchor ? pos - anchor : anchor - pos; };
    size_t best = 0;
    for (size_t k = 1; k < list.size(); ++k)
      if (dist(list[k]) < dist(list[best])) best = k;
    stop.name = data.stations[list[best]].name;
  }
}

}  // namespace

model::TrainData createTrainData(const std::string& railway, const endpoint& ep) {
  return Builder(railway, ep).build();
}

void renumberRepeatedStations(model::TrainData& data) {
  const StationPositions positions(data);
  for (const auto& name : positions.order) {
    const auto& list = positions.of.at(name);
    for (size_t k = 1; k < list.size(); ++k)
      data.stations[list[k]].name = data.add(name + "(" + std::to_string(k + 1) + ")");
  }
  for (model::Dia& dia : data.dias)
    for (model::Train& train : dia.trains) renumberStops(data, positions, train.timetable);
}

}  // namespace kestrune::opendata
