#pragma once
// The keys of a JSON map, in order: what the tests compare a record's shape by.
#include <boost/json.hpp>

#include <string>
#include <vector>

namespace kestrune::testing {

inline std::vector<std::string> keys(const boost::json::object& o) {
  std::vector<std::string> out;
  for (const auto& kv : o) out.emplace_back(kv.key());
  return out;
}

}  // namespace kestrune::testing
