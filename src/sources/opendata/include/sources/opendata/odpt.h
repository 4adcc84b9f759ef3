#pragma once
// Entity proxies of the open-data client. An `odpt` holds an entity id and fetches the entity
// (through the cached API layer) only when something of it is first needed; reading a field
// gives a wrapped value, in which entity references are new proxies and nested objects are
// `odptObject` maps. Titles are chosen by the endpoint's language preference (`langage`).
#include "sources/opendata/api.h"

#include <boost/json.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::opendata {

class endpoint;
class odpt;
class odptObject;

// The language preference of an endpoint: the codes of its context's `languages` followed by the
// default list.
namespace langage {
std::vector<std::string> defaultList();  // ja, en, ja-Hrkt, ko, zh-Hans, zh-Hant
std::vector<std::string> of(const endpoint& ep);
}  // namespace langage

// The text of the first language of `order` that a language map holds, or nothing (also when the
// value is not a map).
std::optional<std::string> byPreference(const boost::json::value* languageMap, const std::vector<std::string>& order);

// A wrapped field value. Built from the raw JSON value on every read:
//   a text beginning "odpt." that contains ":" -> a proxy (not fetched) on the same endpoint;
//   another text -> the text; an array -> wrapped elements; an object -> an odptObject;
//   numbers, booleans and null -> unchanged; a missing field -> absent.
class Value {
 public:
  Value() = default;  // absent
  Value(boost::json::value raw, const endpoint* ep) : raw_(std::move(raw)), ep_(ep), present_(true) {}

  bool isAbsent() const { return !present_; }
  bool isNone() const { return !present_ || raw_.is_null(); }  // absent or null
  bool isProxy() const;
  bool isText() const { return present_ && raw_.is_string() && !isProxy(); }
  bool isArray() const { return present_ && raw_.is_array(); }
  bool isObject() const { return present_ && raw_.is_object(); }

  odpt proxy() const;                // throws unless isProxy()
  std::string text() const;          // throws unless isText()
  std::vector<Value> array() const;  // throws unless isArray()
  odptObject object() const;         // throws unless isObject()

  // The JSON value as the entity holds it (null when absent).
  const boost::json::value& raw() const { return raw_; }

 private:
  boost::json::value raw_;
  const endpoint* ep_ = nullptr;
  bool present_ = false;
};

// A nested object of an entity: an ordered map of wrapped values. Field reads by name use the
// two key rules of proxies on the map's own keys and never fetch.
class odptObject {
 public:
  odptObject(boost::json::object map, const endpoint* ep) : map_(std::move(map)), ep_(ep) {}

  Value field(const std::string& name) const;
  Value member(const std::string& key) const;  // the member under this exact key
  bool contains(const std::string& key) const { return map_.contains(key); }
  const boost::json::object& raw() const { return map_; }

 private:
  boost::json::object map_;
  const endpoint* ep_;
};

class odpt {
 public:
  // Not fetched until first needed.
  odpt(std::string id, const endpoint& ep);
  // Holds the entity; the id is its "owl:sameAs".
  static odpt fromDict(Entity entity, const endpoint& ep);

  // The entity id (the field `owl_sameAs`); never fetches.
  const std::string& id() const { return s_->id; }
  const endpoint& ep() const { return *s_->ep; }

  // Field read by name: "owl_sameAs" gives the id; else key one (every "_" replaced by ":"),
  // else key two ("odpt:" + name), else absent. Fetches.
  Value field(const std::string& name) const;

  // Title: the title map "odpt:<dataType>Title" by `lang` (one code, or the codes in order; with
  // none, the preference list), else "dc:title", else the id. Fetches.
  std::string str(const std::vector<std::string>& lang = {}) const;
  std::string str(const std::string& lang) const { return str(std::vector<std::string>{lang}); }

  // Presence test: the entity has at least one key. Fetches.
  bool present() const;

  friend bool operator==(const odpt& a, const odpt& b) { return a.id() == b.id(); }

 private:
  struct State {
    std::string id;
    const endpoint* ep = nullptr;
    mutable std::mutex mutex;
    Entity entity;  // null while not fetched
  };
  explicit odpt(std::shared_ptr<State> s) : s_(std::move(s)) {}
  const boost::json::object& entity() const;  // fetches
  std::shared_ptr<State> s_;
};

}  // namespace kestrune::opendata

template <>
struct std::hash<kestrune::opendata::odpt> {
  size_t operator()(const kestrune::opendata::odpt& p) const noexcept { return std::hash<std::string>{}(p.id()); }
};
