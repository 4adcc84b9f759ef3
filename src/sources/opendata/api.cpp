/*
 * Answers entity lookups and list queries from a shared, time-limited cache, and sends a request
 * when the cache cannot decide. A lookup tries the entity by id, then the remembered answer of a
 * query, then the service; fresh answers are checked for ids before they are stored. The queries
 * are chosen per data type so that one answer also serves neighbouring ids. Entities and answers
 * sit in two tables kept apart by endpoint number, with one age order, one byte count and one
 * mutex between them.
 */
#include "sources/opendata/api.h"

#include "common/error.h"
#include "sources/opendata/odpt.h"

#include <optional>
#include <unordered_map>

namespace kestrune::opendata {

namespace {

// Lifetime by data type: every type has the default lifetime.
double lifetime(const std::string& /*dataType*/) { return api::kDefaultLifetime; }

double now(const endpoint& ep) { return ep.context().fetcher.clock().now(); }

const boost::json::value* field(const boost::json::object& o, std::string_view key) { return o.if_contains(key); }

std::string idOf(const boost::json::object& entity) {
  const auto* v = entity.if_contains("owl:sameAs");
  if (!v) throw Error(ErrorKind::service, "応答のデータに owl:sameAs がありません");
  if (!v->is_string()) throw Error(ErrorKind::service, "応答のデータの owl:sameAs がテキストではありません");
  return std::string(v->get_string());
}

// Turns one answer into shared, immutable entities in answer order. Each object is moved out of
// the parsed JSON, so the cache, the remembered answer and the caller can hold the same object
// without copying it.
std::vector<Entity> request(const std::string& dataType, const Params& params, const endpoint& ep) {
  boost::json::value answer = ep.request(ep.createUrl(dataType, params));
  if (!answer.is_array()) throw Error(ErrorKind::service, dataType + " の応答が配列ではありません");
  std::vector<Entity> list;
  list.reserve(answer.get_array().size());
  for (auto& v : answer.get_array()) {
    if (!v.is_object()) throw Error(ErrorKind::service, dataType + " の応答の要素がオブジェクトではありません");
    list.push_back(std::make_shared<const boost::json::object>(std::move(v.get_object())));
  }
  return list;
}

void storeAll(const std::vector<Entity>& list, const endpoint& ep) {
  // Check every id first, so a malformed answer stores nothing.
  std::vector<std::string> ids;
  ids.reserve(list.size());
  for (const auto& e : list) ids.push_back(idOf(*e));
  for (size_t i = 0; i < list.size(); ++i) api::cacheSet(ids[i], ep, list[i]);
}

// The cache key of a query: the data type and the parameters as they are sent.
std::string queryKey(const std::string& dataType, const Params& params) {
  std::string key = dataType;
  // The key is built from the filtered parameters, so an absent value gives the same key as
  // leaving the parameter out. Order counts: railway then calendar is a different key from
  // calendar then railway.
  for (const auto& [k, v] : filterParams(params)) {
    key += '\x1f';
    key += k;
    key += '=';
    key += v;
  }
  return key;
}

void storeAnswer(const std::string& dataType, const Params& params, const endpoint& ep,
                 const std::vector<Entity>& answer) {
  ep.context().cache.setAnswer(ep.serial(), queryKey(dataType, params), Cache::Answer{now(ep), answer});
}

std::optional<std::vector<Entity>> validAnswer(const std::string& dataType, const Params& params, const endpoint& ep) {
  const double time = now(ep);
  std::optional<Cache::Answer> entry = ep.context().cache.answer(ep.serial(), queryKey(dataType, params));
  // The comparison is strict: with a lifetime of 100 s an answer aged 99.9 s is used and one aged
  // exactly 100 s is not, which agrees with the >= in Cache::evict. An empty answer that is still
  // valid is returned as an empty list, distinct from nullopt.
  if (!entry || !(time - entry->time < lifetime(dataType))) return std::nullopt;
  return std::move(entry->answer);
}

// A query of a lookup: the answer still valid in the cache, else the request, whose entities are
// stored under their ids when `storeEntities` is set, and whose answer is stored under the query.
std::vector<Entity> lookupQuery(const std::string& dataType, const Params& params, const endpoint& ep,
                                bool storeEntities) {
  if (auto cached = validAnswer(dataType, params, ep)) return std::move(*cached);
  auto list = request(dataType, params, ep);
  if (storeEntities)
    storeAll(list, ep);
  else
    for (const auto& e : list) idOf(*e);  // the same check of the answer
  // Reached only once every id has passed its check, since idOf throws otherwise; a malformed
  // answer is therefore not remembered and the next lookup asks again.
  storeAnswer(dataType, params, ep, list);
  return list;
}

Entity firstMatch(const std::vector<Entity>& list, const std::string& id) {
  for (const auto& e : list) {
    const auto* v = e->if_contains("owl:sameAs");
    if (v && v->is_string() && v->get_string() == id) return e;
  }
  return nullptr;
}

// Picks the widest useful query for an id, so that one request also brings its siblings. For
// "odpt.Station:A.B.C" it asks for the railway "odpt.Railway:A.B", which covers the stations of
// that line. getData still has to search the answer for the id itself.
Params firstQuery(const std::string& type, const std::string& id) {
  const auto parts = namePartsOf(id);
  auto join2 = [&](const char* prefix) {
    if (parts.size() < 2) throw Error(ErrorKind::input, id + " から照会先を決められません");
    return std::string(prefix) + parts[0] + "." + parts[1];
  };
  // Takes the second name part alone: "odpt.FlightInformationArrival:A.B" asks for the arrival
  // airport "odpt.Airport:B".
  auto second = [&](const char* prefix) {
    if (parts.size() < 2) throw Error(ErrorKind::input, id + " から照会先を決められません");
    return std::string(prefix) + parts[1];
  };
  if (type == "Station") return {{"odpt:railway", join2("odpt.Railway:")}};
  // One part is enough here, and namePartsOf returns at least one, even if empty, so parts[0]
  // exists for every id.
  if (type == "Railway") return {{"odpt:operator", "odpt.Operator:" + parts[0]}};
  if (type == "BusroutePattern") return {{"odpt:busroute", join2("odpt.Busroute:")}};
  if (type == "FlightInformationArrival") return {{"odpt:arrivalAirport", second("odpt.Airport:")}};
  if (type == "FlightInformationDeparture") return {{"odpt:departureAirport", second("odpt.Airport:")}};
  // These types are asked for without any filter: the empty parameter list requests the whole data
  // type, and later ids of the type can be found in the same answer.
  static const char* const kWhole[] = {"FlightStatus", "AirportTerminal", "Airport",      "Calendar",
                                       "Operator",     "TrainType",       "RailDirection"};
  for (const char* t : kWhole)
    if (type == t) return {};
  return {{"owl:sameAs", id}};
}

// The group of a train timetable's id (odpt.TrainTimetable:Operator.Line.Number.Calendar): its
// railway and calendar, in the order of its follow-up query, so both share one answer.
std::optional<Params> timetableGroup(const std::string& id) {
  const auto parts = namePartsOf(id);
  // A shorter id does not name both railway and calendar, so getData goes on without a group. The
  // calendar is the last part, not the fourth: "A.B.1.X.W" gives railway A.B and calendar W.
  if (parts.size() < 4) return std::nullopt;
  return Params{{"odpt:railway", "odpt.Railway:" + parts[0] + "." + parts[1]},
                {"odpt:calendar", "odpt.Calendar:" + parts.back()}};
}

// Each inner list is one query, whose values getData reads from the entity it found. A station
// timetable thus leads to two queries, one by railway and calendar and one by station and
// calendar; an empty outer list means no follow-up.
std::vector<std::vector<const char*>> followUps(const std::string& type) {
  if (type == "StationTimetable") return {{"odpt:railway", "odpt:calendar"}, {"odpt:station", "odpt:calendar"}};
  if (type == "TrainTimetable") return {{"odpt:railway", "odpt:calendar"}};
  if (type == "BusTimetable") return {{"odpt:calendar", "odpt:operator", "odpt:busroutePattern"}};
  if (type == "BusstopPole") return {{"odpt:busroutePattern"}};
  if (type == "BusstopPoleTimetable") return {{"odpt:busstopPole"}, {"odpt:busroute", "odpt:calendar"}};
  return {};
}

}  // namespace

std::string dataTypeOf(std::string_view id) {
  std::string_view t = id.substr(0, id.find(':'));
  std::string out;
  // Without a colon the whole text is scanned, because substr accepts npos as a length.
  // "odpt.BusstopPole:A.B" yields "BusstopPole".
  for (size_t p = 0; p < t.size();) {
    if (t.substr(p, 5) == "odpt.") {
      p += 5;
    } else {
      out += t[p++];
    }
  }
  return out;
}

// "odpt.Station:A.B.C" gives A, B and C. Empty parts are kept, so "A..C" has three, and an id
// without a colon gives a single empty part.
std::vector<std::string> namePartsOf(std::string_view id) {
  size_t colon = id.find(':');
  std::string_view rest = colon == std::string_view::npos ? std::string_view{} : id.substr(colon + 1);
  rest = rest.substr(0, rest.find(':'));
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t dot = rest.find('.', start);
    parts.emplace_back(rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::uint64_t Cache::enrol() {
  std::lock_guard l(mutex_);
  // Counting starts at 1, so 0, the initial value of an endpoint's serial, is never handed out.
  return ++enrolled_;
}

namespace {

// The memory a JSON value takes, roughly: a fixed cost per value and member, and the texts.
// Walked without recursion (an answer may nest deeply).
std::size_t estimatedBytes(const boost::json::value& root) {
  constexpr std::size_t kPerValue = 32;
  std::size_t total = 0;
  // The pointers refer into the value being measured, which must stay unchanged during the walk.
  // The visiting order does not matter, as the costs are only summed.
  std::vector<const boost::json::value*> pending{&root};
  while (!pending.empty()) {
    const boost::json::value* v = pending.back();
    pending.pop_back();
    total += kPerValue;
    if (const auto* s = v->if_string()) {
      total += s->size();
    } else if (const auto* a = v->if_array()) {
      for (const auto& item : *a) pending.push_back(&item);
    } else if (const auto* o = v->if_object()) {
      for (const auto& member : *o) {
        total += kPerValue + member.key().size();
        pending.push_back(&member.value());
      }
    }
  }
  return total;
}

std::size_t estimatedBytes(const Entity& e) {
  if (!e) return 0;
  std::size_t total = 0;
  // The object {"a":"bc"} counts 32 + 1 for the member and 32 + 2 for its text, 67 in all.
  for (const auto& member : *e) total += 32 + member.key().size() + estimatedBytes(member.value());
  return total;
}

}  // namespace

// Age is not checked here; callers compare the returned time with the lifetime. The result is a
// copy made under the lock, and its shared pointer keeps the entity alive even if the cache drops
// it afterwards.
std::optional<Cache::Entry> Cache::entity(std::uint64_t endpoint, const std::string& id) const {
  std::lock_guard l(mutex_);
  auto list = entities_.find(endpoint);
  if (list == entities_.end()) return std::nullopt;
  auto entry = list->second.find(id);
  if (entry == list->second.end()) return std::nullopt;
  return entry->second.value;
}

void Cache::setEntity(std::uint64_t endpoint, const std::string& id, Entry entry) {
  // Measured before the lock is taken, so that walking a large entity does not hold up other
  // threads.
  const std::size_t bytes = id.size() + estimatedBytes(entry.value);
  std::lock_guard l(mutex_);
  store(entities_, false, endpoint, id, std::move(entry), bytes);
}

std::optional<Cache::Answer> Cache::answer(std::uint64_t endpoint, const std::string& query) const {
  std::lock_guard l(mutex_);
  auto list = answers_.find(endpoint);
  if (list == answers_.end()) return std::nullopt;
  auto entry = list->second.find(query);
  if (entry == list->second.end()) return std::nullopt;
  return entry->second.value;
}

void Cache::setAnswer(std::uint64_t endpoint, const std::string& query, Answer answer) {
  std::size_t bytes = query.size();
  // An entity held both under its id and in an answer is counted in both places, although the two
  // share one object.
  for (const auto& e : answer.answer) bytes += sizeof(Entity) + estimatedBytes(e);
  std::lock_guard l(mutex_);
  store(answers_, true, endpoint, query, std::move(answer), bytes);
}

template <class Value>
void Cache::store(std::unordered_map<std::uint64_t, std::unordered_map<std::string, Stored<Value>>>& table,
                  bool isAnswer, std::uint64_t endpoint, const std::string& key, Value value, std::size_t bytes) {
  // Called with mutex_ held. It keeps three things in step: the table, order_ and bytes_; a change
  // to one without the others would break eviction.
  auto& list = table[endpoint];
  if (auto old = list.find(key); old != list.end()) {
    // The old place must be removed while its time and serial can still be read from the table;
    // after the overwrite below it could no longer be found in order_.
    order_.erase(Place{old->second.value.time, old->second.serial, isAnswer, endpoint, key});
    bytes_ -= old->second.bytes;
  }
  const double time = value.time;
  // The fresh serial separates entries stored at the same time. Place compares time and serial
  // alone, so without it the set would take two such entries for one.
  const std::uint64_t serial = ++serials_;
  list[key] = Stored<Value>{std::move(value), serial, bytes};
  order_.insert(Place{time, serial, isAnswer, endpoint, key});
  bytes_ += bytes;
  evict(time, serial);
}

// Removes the entry from its table and its bytes from the total but leaves order_ to the caller. A
// table that becomes empty goes too, so endpoints no longer in use leave nothing behind.
void Cache::forget(const Place& place) {
  auto drop = [&](auto& table) {
    auto list = table.find(place.endpoint);
    if (list == table.end()) return;
    if (auto entry = list->second.find(place.key); entry != list->second.end()) {
      bytes_ -= entry->second.bytes;
      list->second.erase(entry);
    }
    if (list->second.empty()) table.erase(list);
  };
  if (place.isAnswer)
    drop(answers_);
  else
    drop(entities_);
}

void Cache::evict(double now, std::uint64_t keep) {
  // Past its lifetime an entry is never used again; then, over the bound, the oldest go.
  while (!order_.empty()) {
    const Place& oldest = *order_.begin();
    if (oldest.serial == keep) break;
    // `now` is the time of the entry just stored: at 250 with a limit of 100 s, entries from 150
    // or earlier go. The first entry that is young enough while the size fits ends the loop, since
    // those after it are no older.
    const bool expired = now - oldest.time >= limits_.maxAgeSeconds;
    if (!expired && bytes_ <= limits_.maxBytes) break;
    // The order matters: `oldest` refers to the element inside order_, so it must be used before
    // that element is erased.
    forget(oldest);
    order_.erase(order_.begin());
  }
}

Entity api::cacheGet(const std::string& id, const endpoint& ep) {
  const double time = now(ep);
  std::optional<Cache::Entry> entry = ep.context().cache.entity(ep.serial(), id);
  if (entry && time - entry->time < lifetime(dataTypeOf(id))) return entry->value;
  return nullptr;
}

void api::cacheSet(const std::string& id, const endpoint& ep, Entity value) {
  ep.context().cache.setEntity(ep.serial(), id, Cache::Entry{now(ep), std::move(value)});
}

std::vector<Entity> api::getDataList(const std::string& dataType, const Params& params, const endpoint& ep) {
  auto list = request(dataType, params, ep);
  storeAll(list, ep);
  storeAnswer(dataType, params, ep, list);
  return list;
}

// Returns the entity or throws; it does not return null when the id is missing. A hit in the
// entity cache ends the lookup at once, without follow-up queries.
Entity api::getData(const std::string& id, const endpoint& ep) {
  if (Entity hit = cacheGet(id, ep)) return hit;
  const std::string type = dataTypeOf(id);
  // This type is answered with a new empty object, without a request and without a cache entry.
  if (type == "Busroute") return std::make_shared<const boost::json::object>();

  // A timetable whose group (its railway and calendar) came back whole is answered from it: one
  // request per group, however many of its ids are looked up. A group at the limit proves nothing.
  const std::optional<Params> group = type == "TrainTimetable" ? timetableGroup(id) : std::nullopt;
  if (group)
    if (auto answer = validAnswer(type, *group, ep); answer && !mayBeCut(answer->size(), ep)) {
      if (Entity found = firstMatch(*answer, id)) return found;
      throw EntityNotFound(id);
    }

  const std::vector<Entity> first = lookupQuery(type, firstQuery(type, id), ep, true);
  Entity match = firstMatch(first, id);
  if (!match) {
    if (group) {
      // The single query found nothing: fetch the group once, for this id and its neighbours.
      if (Entity found = firstMatch(lookupQuery(type, *group, ep, true), id)) return found;
      throw EntityNotFound(id);
    }
    // A station missing from its railway's whole answer is absent; the single query is asked only
    // when that answer may have been cut.
    if (type == "Station" && !mayBeCut(first.size(), ep)) throw EntityNotFound(id);
    // The fallback's entities are not stored under their ids; its answer is kept for its query.
    if (Entity found = firstMatch(lookupQuery(type, {{"owl:sameAs", id}}, ep, false), id)) return found;
    throw EntityNotFound(id);
  }
  for (const auto& keys : followUps(type)) {
    Params params;
    for (const char* key : keys) {
      // A missing field is an error, while a field that is present but null becomes an absent
      // parameter and is dropped from the query.
      const auto* v = field(*match, key);
      if (!v) throw Error(ErrorKind::service, id + " に " + key + " がありません");
      params.emplace_back(key, paramFromJson(v));
    }
    // The result is ignored: the call fills the cache with related entities for later lookups. If
    // it throws, the lookup fails although the entity was found.
    lookupQuery(type, params, ep, true);
  }
  return match;
}

std::vector<Entity> api::getDataListCached(const std::string& dataType, const Params& params, const endpoint& ep) {
  return lookupQuery(dataType, params, ep, true);
}

// A full answer cannot be told from a cut one, hence >=: with a limit of 1000, 1000 objects count
// as possibly cut and 999 do not.
bool mayBeCut(size_t count, const endpoint& ep) { return count >= ep.context().answerLimit; }

std::string cutWarning(const std::string& what, const endpoint& ep) {
  return "取得上限 (" + std::to_string(ep.context().answerLimit) + " 件) に達したため、" + what +
         "が欠けている可能性があります";
}

std::vector<odpt> getList(const std::string& dataType, const Params& params, const endpoint& ep) {
  std::vector<odpt> list;
  for (auto& e : api::getDataList(dataType, params, ep)) list.push_back(odpt::fromDict(e, ep));
  if (mayBeCut(list.size(), ep)) {
    static const std::pair<const char*, const char*> kNouns[] = {
        {"Operator", "事業者"}, {"Railway", "路線"}, {"Station", "駅"}, {"TrainType", "列車種別"}};
    std::string what;
    // For stations of "odpt.Railway:A.B" the text reads "odpt.Railway:A.B の駅の一覧の一部"; a type
    // missing from kNouns appears under its own name.
    for (const auto& [key, value] : filterParams(params)) what += value + " の";
    std::string noun = dataType;
    for (const auto& [type, name] : kNouns)
      if (dataType == type) noun = name;
    ep.context().progress.report(progress::Message{cutWarning(what + noun + "の一覧の一部", ep)});
  }
  return list;
}

}  // namespace kestrune::opendata
