#pragma once
// The conversion tests' record builders (a record is built as a JSON value and read into the
// typed record from its text, as a record file is) and a reader of the written document's text
// back into nodes, so that the tests look at what the converter writes.
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <boost/json.hpp>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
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

// A record with the given parts; "name" set in the header.
inline json::object makeRecord(json::array stations, json::object trains, json::object types) {
  return json::object{{"railwayData", json::object{{"name", "線"}}},
                      {"stations", std::move(stations)},
                      {"trains", std::move(trains)},
                      {"types", std::move(types)}};
}

// The record read into the typed record (from its JSON text) and converted with `options`.
inline std::unique_ptr<OudBox> convert(const json::value& record, const json::object& options = {}) {
  return buildDocument(model::read(json::serialize(record)), parseOptions(options));
}

// The converted record's text in format version 2 (OuDiaSecond) or 1 (OuDia), LF line breaks.
inline std::string convertToText(const json::value& record, const json::object& options = {}, int version = 2) {
  return toOud(*convert(record, options), version);
}

// A node of the written text: its type, its key=value lines in order and its child nodes.
struct WrittenNode {
  std::string type;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<WrittenNode> children;

  // The first value of `key`, or "" when it has none.
  std::string at(const std::string& key) const {
    for (const auto& [k, v] : values)
      if (k == key) return v;
    return {};
  }
  std::vector<const WrittenNode*> all(const std::string& childType) const {
    std::vector<const WrittenNode*> out;
    for (const WrittenNode& c : children)
      if (c.type == childType) out.push_back(&c);
    return out;
  }
  // The children's values of `key`, in order.
  std::vector<std::string> valuesOf(const std::string& childType, const std::string& key) const {
    std::vector<std::string> out;
    for (const WrittenNode* c : all(childType)) out.push_back(c->at(key));
    return out;
  }
};

// The written text read back: "Type." opens a node, "." closes it, "key=value" belongs to the
// innermost open node.
inline WrittenNode readWritten(const std::string& text) {
  WrittenNode root;
  std::vector<WrittenNode*> open{&root};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (line == ".") {
      if (open.size() > 1) open.pop_back();
    } else if (eq != std::string::npos) {
      open.back()->values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    } else if (!line.empty() && line.back() == '.') {
      open.back()->children.push_back({line.substr(0, line.size() - 1), {}, {}});
      open.push_back(&open.back()->children.back());
    }
  }
  return root;
}

// The Rosen node of a converted record (OuDiaSecond text).
inline WrittenNode convertedRosen(const json::value& record, const json::object& options = {}) {
  const WrittenNode root = readWritten(convertToText(record, options, 2));
  return *root.all("Rosen").at(0);
}

// A dia's trains as written: Kudari and Nobori.
struct WrittenDia {
  std::string name;
  std::vector<WrittenNode> down;
  std::vector<WrittenNode> up;
};

inline std::vector<WrittenDia> writtenDias(const WrittenNode& rosen) {
  std::vector<WrittenDia> out;
  for (const WrittenNode* dia : rosen.all("Dia")) {
    WrittenDia& d = out.emplace_back();
    d.name = dia->at("DiaName");
    for (const WrittenNode* t : dia->all("Kudari").at(0)->all("Ressya")) d.down.push_back(*t);
    for (const WrittenNode* t : dia->all("Nobori").at(0)->all("Ressya")) d.up.push_back(*t);
  }
  return out;
}

// The converted record's dias.
inline std::vector<WrittenDia> convertDias(const json::array& stations, const json::object& trains,
                                           const json::object& types, const json::object& options = {}) {
  return writtenDias(convertedRosen(makeRecord(stations, trains, types), options));
}

// A time of the OuDiaSecond station-time text (H?HMMSS) as HH:MM.
inline std::string clockText(const std::string& t) {
  const std::string padded = std::string(6 - std::min<std::size_t>(t.size(), 6), '0') + t;
  return padded.substr(0, 2) + ":" + padded.substr(2, 2);
}

// A train's slots in line order, each "stopType arr/dep $platform" (the times left out when both
// are absent), from its OuDiaSecond station-time text; an up train's text runs in reverse line
// order.
inline std::vector<std::string> slots(const WrittenNode& train) {
  std::vector<std::string> out;
  const std::string text = train.at("EkiJikoku");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    const std::size_t semi = entry.find(';');
    std::string slot = entry.substr(0, semi);
    std::string times = semi == std::string::npos ? "" : entry.substr(semi + 1);
    std::string platform = "-";
    if (const std::size_t dollar = times.find('$'); dollar != std::string::npos) {
      platform = times.substr(dollar + 1);
      times.resize(dollar);
    }
    if (!times.empty()) {
      const std::size_t slash = times.find('/');
      const std::string arr = slash == std::string::npos ? "" : times.substr(0, slash);
      const std::string dep = slash == std::string::npos ? times : times.substr(slash + 1);
      slot += " " + (arr.empty() ? "" : clockText(arr)) + "/" + (dep.empty() ? "" : clockText(dep));
    }
    out.push_back(slot + " $" + platform);
  }
  if (train.at("Houkou") == "Nobori") return {out.rbegin(), out.rend()};
  return out;
}

// The train's operation lines as "key=value".
inline std::vector<std::string> operations(const WrittenNode& train) {
  std::vector<std::string> out;
  for (const auto& [k, v] : train.values)
    if (k.rfind("Operation", 0) == 0) out.push_back(k + "=" + v);
  return out;
}

}  // namespace kestrune::oudia::testing
