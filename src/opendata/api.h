#pragma once
// The open-data API layer: a program-wide entity cache per endpoint (100 s lifetime), list
// queries, single-entity lookups answered through group queries, and `get` returning proxies.
// Safe to use from several threads at once (page calls run on their own threads).
#include "opendata/endpoint.h"

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::opendata {

using Entity = std::shared_ptr<const boost::json::object>;

// Data type of an entity id: the text before the first ":", "odpt." removed.
std::string dataTypeOf(std::string_view id);
// Name parts of an entity id: the text after the first ":" (up to a second ":"), split at ".".
std::vector<std::string> namePartsOf(std::string_view id);

class api {
 public:
  static constexpr double kDefaultLifetime = 100.0;

  // A valid (younger than its lifetime) entry, or nothing.
  static Entity cacheGet(const std::string& id, const endpoint& ep);
  static void cacheSet(const std::string& id, const endpoint& ep, Entity value);

  // Requests the data type with the parameters and stores every entity of the answer under its
  // own "owl:sameAs". Returns the answer's entities in order.
  static std::vector<Entity> getDataList(const std::string& dataType, const Params& params, const endpoint& ep);

  // One entity by id: a valid cache entry, else the group query of its data type (stored), the
  // fallback by "owl:sameAs" (not stored), and the follow-up queries of its data type (stored).
  // Throws Error "<id>のデータが存在しません。" when neither query has it.
  static Entity getData(const std::string& id, const endpoint& ep);
};

// List query returning proxies that already hold their entities, in answer order.
std::vector<odpt> get(const std::string& dataType, const Params& params, const endpoint& ep);

}  // namespace kestrune::opendata
