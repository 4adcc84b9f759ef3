#pragma once
// Small record builders for the conversion tests: a record is written as compact JSON text.
#include <boost/json.hpp>

#include <initializer_list>
#include <string>
#include <vector>

namespace kestrune::oudia::testing {

namespace json = boost::json;

// A stop entry; times and platform "" stand for null.
inline json::object stop(const std::string& name, const char* direction, const std::string& arr, const std::string& dep,
                         const std::string& platform = "", const char* type = "普通") {
  json::object s;
  s["name"] = name;
  s["direction"] = direction ? json::value(direction) : json::value(nullptr);
  s["arr"] = arr.empty() ? json::value(nullptr) : json::value(arr);
  s["dep"] = dep.empty() ? json::value(nullptr) : json::value(dep);
  s["platform"] = platform.empty() ? json::value(nullptr) : json::value(platform);
  s["type"] = type ? json::value(type) : json::value(nullptr);
  return s;
}

inline json::object train(const std::string& number, std::initializer_list<json::object> stops) {
  json::object t;
  t["number"] = number;
  t["destination"] = nullptr;
  t["name"] = json::array{"", 0};
  t["note"] = json::array{};
  json::array tt;
  for (const json::object& s : stops) tt.push_back(s);
  t["timetable"] = std::move(tt);
  return t;
}

inline json::array stationList(std::initializer_list<const char*> names) {
  json::array a;
  for (const char* n : names) a.push_back(json::object{{"name", n}});
  return a;
}

// trains = {dia: {number: train}} with one dia.
inline json::object oneDia(std::initializer_list<json::object> trains, const char* dia = "平日") {
  json::object d;
  for (const json::object& t : trains) d[t.at("number").as_string()] = t;
  json::object all;
  all[dia] = std::move(d);
  return all;
}

inline json::object typeTable(std::initializer_list<const char*> names) {
  json::object t;
  for (const char* n : names) t[n] = json::object{{"short", n}, {"colorCode", "#000000"}};
  return t;
}

}  // namespace kestrune::oudia::testing
