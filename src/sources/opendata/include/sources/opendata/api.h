#pragma once
// The open-data API layer: an entity cache per endpoint (100 s lifetime), list
// queries, single-entity lookups answered through group queries, and `get` returning proxies.
// Besides the entities, the cache remembers the answer of every query that a lookup relies on,
// empty answers included, for the same lifetime: within it, a lookup never sends a query twice,
// so an id that the endpoint does not have costs its requests once, not at every lookup.
// Safe to use from several threads at once (page calls run on their own threads).
#include "common/error.h"
#include "sources/opendata/endpoint.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrune::opendata {

class odpt;

using Entity = std::shared_ptr<const boost::json::object>;

// The failure of a lookup whose id the endpoint does not have: "<id>のデータが存在しません。".
class EntityNotFound : public Error {
 public:
  explicit EntityNotFound(const std::string& id)
      : Error(ErrorKind::service, id + "のデータが存在しません。"), id_(id) {}
  const std::string& id() const noexcept { return id_; }

 private:
  std::string id_;
};

// Data type of an entity id: the text before the first ":", "odpt." removed.
std::string dataTypeOf(std::string_view id);
// Name parts of an entity id: the text after the first ":" (up to a second ":"), split at ".".
std::vector<std::string> namePartsOf(std::string_view id);

// The entities and answers of the endpoints that share it, kept apart per endpoint object (each
// endpoint enrols once, when it is made). Owned by whoever keeps endpoints (for the program's life,
// or a test's) and handed to them in their Context; times are read from their fetcher's clock.
// Bounded by age and by size: storing an entry frees every entry older than the age (none is
// used after its lifetime), then the oldest entries while the cache holds more than its bound
// (the entry just stored is always kept). Safe from several threads at once.
class Cache {
 public:
  struct Limits {
    double maxAgeSeconds = 100.0;                // no data type lives longer
    std::size_t maxBytes = 64ull * 1024 * 1024;  // an estimate of the memory the entries take
  };
  Cache() = default;
  explicit Cache(Limits limits) : limits_(limits) {}

  // A number no other endpoint of this cache has.
  std::uint64_t enrol();

  struct Entry {
    double time = 0;
    Entity value;
  };
  struct Answer {
    double time = 0;
    std::vector<Entity> answer;
  };

  std::optional<Entry> entity(std::uint64_t endpoint, const std::string& id) const;
  void setEntity(std::uint64_t endpoint, const std::string& id, Entry entry);
  std::optional<Answer> answer(std::uint64_t endpoint, const std::string& query) const;
  void setAnswer(std::uint64_t endpoint, const std::string& query, Answer answer);

 private:
  // Where an entry stands in the order of storing: the oldest first.
  struct Place {
    double time;
    std::uint64_t serial;
    bool isAnswer;
    std::uint64_t endpoint;
    std::string key;
    bool operator<(const Place& o) const { return time != o.time ? time < o.time : serial < o.serial; }
  };
  template <class Value>
  struct Stored {
    Value value;
    std::uint64_t serial = 0;
    std::size_t bytes = 0;
  };
  template <class Value>
  void store(std::unordered_map<std::uint64_t, std::unordered_map<std::string, Stored<Value>>>& table, bool isAnswer,
             std::uint64_t endpoint, const std::string& key, Value value, std::size_t bytes);
  void forget(const Place& place);
  void evict(double now, std::uint64_t keep);

  const Limits limits_{};
  mutable std::mutex mutex_;
  std::uint64_t enrolled_ = 0, serials_ = 0;
  std::size_t bytes_ = 0;
  std::set<Place> order_;
  // endpoint -> entity id -> entry
  std::unordered_map<std::uint64_t, std::unordered_map<std::string, Stored<Entry>>> entities_;
  // endpoint -> query (data type and parameters as sent) -> answer
  std::unordered_map<std::uint64_t, std::unordered_map<std::string, Stored<Answer>>> answers_;
};

class api {
 public:
  static constexpr double kDefaultLifetime = 100.0;

  // A valid (younger than its lifetime) entry, or nothing.
  static Entity cacheGet(const std::string& id, const endpoint& ep);
  static void cacheSet(const std::string& id, const endpoint& ep, Entity value);

  // Requests the data type with the parameters (always: a list query never answers from the
  // cache) and stores every entity of the answer under its own "owl:sameAs", and the answer under
  // its query. Returns the answer's entities in order.
  static std::vector<Entity> getDataList(const std::string& dataType, const Params& params, const endpoint& ep);

  // One entity by id: a valid cache entry, else the group query of its data type (its entities
  // stored), the fallback by "owl:sameAs" (its entities not stored under their ids), and the
  // follow-up queries of its data type (stored). A query whose answer is still valid in the
  // cache is not sent again; so the fallback of a data type whose group query is already by
  // "owl:sameAs" costs nothing. Throws EntityNotFound when neither query has the id.
  //
  // A train timetable (odpt.TrainTimetable:Operator.Line.Number.Calendar) is first looked for in
  // the still-valid answer of its group, the railway and calendar that its id names, when that
  // answer may not have been cut (mayBeCut): absent there, it is absent, without a request. Else
  // the single query by "owl:sameAs"; found, its follow-up query fetches the group; not found,
  // the group is fetched once, so the other ids of the group need no request of their own. A
  // station missing from its railway's answer is absent unless that answer may have been cut;
  // only then is the fallback asked.
  static Entity getData(const std::string& id, const endpoint& ep);

  // The list query's still-valid answer from the cache, else getDataList.
  static std::vector<Entity> getDataListCached(const std::string& dataType, const Params& params, const endpoint& ep);
};

// Whether an answer of `count` objects may have been cut by the service, which answers a query
// with at most the endpoint's answerLimit objects and drops the rest without a word.
bool mayBeCut(size_t count, const endpoint& ep);
// "取得上限 (1000 件) に達したため、<what>が欠けている可能性があります", with the endpoint's limit.
std::string cutWarning(const std::string& what, const endpoint& ep);

// A list query's proxies, which already hold their entities, in answer order, for a list that
// cannot be asked in parts (the page's operator and railway lists): an answer that may have been
// cut is kept and reported on the progress sink, naming the query.
std::vector<odpt> getList(const std::string& dataType, const Params& params, const endpoint& ep);

}  // namespace kestrune::opendata
