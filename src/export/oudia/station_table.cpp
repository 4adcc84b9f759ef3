#include "export/oudia/station_table.h"

#include "common/error.h"
#include "model/check.h"
#include "text/unicode.h"

#include <algorithm>
#include <array>
#include <limits>

namespace json = boost::json;

namespace kestrune::oudia {

namespace record {

void fail(ErrorKind kind, const Where& where, std::string_view message) {
  model::fail(kind, {where.dia, where.train, where.station}, message);
}

const char* kindName(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return "真偽値";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return "数値";
    case json::kind::string: return "テキスト";
    case json::kind::array: return "リスト";
    case json::kind::object: return "マップ";
  }
  return "不明な値";
}

std::string_view trainLabel(const json::object& train, std::string_view key) {
  if (auto it = train.find("number"); it != train.end())
    if (const json::string* s = it->value().if_string()) return *s;
  return key;
}

const json::value& require(const json::object& obj, std::string_view key, const Where& where, std::string_view owner) {
  if (auto it = obj.find(key); it != obj.end()) return it->value();
  fail(ErrorKind::input, where, std::string(owner) + "にキー「" + std::string(key) + "」がありません");
}

static std::string wrongKind(std::string_view what, std::string_view expected, const json::value& v) {
  return "不正な値です（" + std::string(what) + "が" + std::string(expected) + "ではなく" + kindName(v) + "です）";
}

const json::object& requireObject(const json::value& v, const Where& where, std::string_view what) {
  if (const json::object* o = v.if_object()) return *o;
  fail(ErrorKind::input, where, wrongKind(what, "マップ", v));
}

const json::array& requireArray(const json::value& v, const Where& where, std::string_view what) {
  if (const json::array* a = v.if_array()) return *a;
  fail(ErrorKind::input, where, wrongKind(what, "リスト", v));
}

const json::string& requireString(const json::value& v, const Where& where, std::string_view what) {
  if (const json::string* s = v.if_string()) return *s;
  fail(ErrorKind::input, where, wrongKind(what, "テキスト", v));
}

StopFields scanStop(const json::object& stop) {
  StopFields f;
  for (const json::key_value_pair& kv : stop) {
    const std::string_view key = kv.key();
    const json::value* v = &kv.value();
    switch (key.size()) {
      case 3:
        if (key == "arr")
          f.arr = v;
        else if (key == "dep")
          f.dep = v;
        break;
      case 4:
        if (key == "name")
          f.name = v;
        else if (key == "type")
          f.type = v;
        break;
      case 8:
        if (key == "platform")
          f.platform = v;
        else if (key == "stopType")
          f.stopType = v;
        break;
      case 9:
        if (key == "direction") f.direction = v;
        break;
    }
  }
  return f;
}

Direction stopDirection(const StopFields& stop, const Where& where) {
  if (!stop.direction) fail(ErrorKind::input, where, "停車駅にキー「direction」がありません");
  const json::value& d = *stop.direction;
  if (const json::string* s = d.if_string()) {
    if (*s == "DN") return Direction::down;
    if (*s == "UP") return Direction::up;
    fail(ErrorKind::input, where,
         "路線上の停車駅の方向が \"DN\" でも \"UP\" でもありません（\"" + std::string(*s) + "\"）");
  }
  fail(ErrorKind::input, where,
       std::string("路線上の停車駅の方向が \"DN\" でも \"UP\" でもありません（") + kindName(d) + "）");
}

std::optional<std::string_view> stopPlatform(const StopFields& stop, const Where& where) {
  if (!stop.platform || stop.platform->is_null()) return std::nullopt;
  const json::string& s = requireString(*stop.platform, where, "番線 (platform)");
  if (s.empty()) return std::nullopt;
  return std::string_view(s);
}

const json::array& trainTimetable(const json::object& train, const Where& where) {
  const json::array& timetable = requireArray(require(train, "timetable", where, "列車"), where, "timetable");
  if (timetable.empty()) fail(ErrorKind::input, where, "時刻表 (timetable) が空です");
  return timetable;
}

void checkTrainFields(const json::object& train, const Where& where) {
  requireString(require(train, "number", where, "列車"), where, "列車番号 (number)");
  require(train, "destination", where, "列車");
  const json::value& note = require(train, "note", where, "列車");
  if (note.is_null()) return;
  for (const json::value& line : requireArray(note, where, "備考 (note)"))
    requireString(line, where, "備考 (note) の要素");
}

}  // namespace record

std::pair<int64_t, std::string> platformSort(std::string_view name) {
  std::string text = unicode::replaceAll(name, "番線", "");
  if (!text.empty()) {
    const std::u32string cps = unicode::decode(text);
    bool digits = true;
    int64_t value = 0;
    for (char32_t cp : cps) {
      const int d = unicode::digitValue(cp);
      if (d < 0) {
        digits = false;
        break;
      }
      // Saturate: a number this large only needs to sort after every realistic track number.
      if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
        value = std::numeric_limits<int64_t>::max();
      else
        value = value * 10 + d;
    }
    if (digits) return {value, std::move(text)};
  }
  if (text == "UP") return {-2, std::move(text)};
  if (text == "DN") return {-1, std::move(text)};
  return {1000, std::move(text)};
}

namespace {

struct TrackCount {
  std::string name;
  std::array<int64_t, 2> count{0, 0};  // DN, UP
  TrackIndex sorted = 0;               // position in the sorted track list
};

struct Statistics {
  std::vector<TrackCount> tracks;  // order of first sighting; a station has few, so a linear search
  std::vector<std::string> outer;

  size_t trackSlot(std::string_view name) {
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].name == name) return i;
    tracks.push_back({std::string(name)});
    return tracks.size() - 1;
  }
};

void markMajor(StationRecord& s) {
  s.scale = "Ekikibo_Syuyou";
  s.dispType = "Jikokukeisiki_Hatsuchaku";
}

}  // namespace

StationTable buildStationTable(const json::array& stations, const json::object& trains) {
  using record::Where;
  StationTable table;
  if (stations.empty()) record::fail(ErrorKind::input, {}, "駅リスト (stations) が空です");
  table.stations.reserve(stations.size());
  for (const json::value& entry : stations) {
    const json::object& e = record::requireObject(entry, {}, "駅 (stations の要素)");
    const json::string& name = record::requireString(record::require(e, "name", {}, "駅"), {}, "駅名");
    Where here{{}, {}, name};
    StationRecord s;
    s.name = name;
    if (auto it = e.find("loopStationIndex"); it != e.end() && !it->value().is_null()) {
      if (auto n = it->value().if_int64())
        s.loopOrigin = *n;
      else if (auto u = it->value().if_uint64(); u && *u <= uint64_t(std::numeric_limits<int64_t>::max()))
        s.loopOrigin = int64_t(*u);
      else
        record::fail(ErrorKind::input, here,
                     std::string("loopStationIndex が整数ではありません（") + record::kindName(it->value()) + "）");
    }
    if (!table.index.emplace(s.name, StationIndex(table.stations.size())).second)
      record::fail(ErrorKind::input, here, "駅名が重複しています");
    table.stations.push_back(std::move(s));
  }

  std::vector<Statistics> stats(table.stations.size());
  for (const auto& [diaName, diaValue] : trains) {
    Where diaWhere{diaName, {}, {}};
    const json::object& dia = record::requireObject(diaValue, diaWhere, "ダイヤ");
    for (const auto& [key, trainValue] : dia) {
      Where where{diaName, key, {}};
      const json::object& train = record::requireObject(trainValue, where, "列車");
      where.train = record::trainLabel(train, key);
      const json::array& timetable = record::trainTimetable(train, where);
      record::checkTrainFields(train, where);

      std::optional<size_t> first, last;  // indices in timetable of the first / last stop on the line
      for (size_t i = 0; i < timetable.size(); ++i) {
        const record::StopFields stop = record::scanStop(record::requireObject(timetable[i], where, "停車駅"));
        if (!stop.name) record::fail(ErrorKind::input, where, "停車駅にキー「name」がありません");
        const json::string& name = record::requireString(*stop.name, where, "停車駅名");
        StopRef& ref = table.stops.emplace_back();
        auto pos = table.position(name);
        if (!pos) continue;
        if (!first) first = i;
        last = i;
        Where at{diaName, where.train, name};
        ref.station = *pos;
        ref.direction = record::stopDirection(stop, at);
        const std::optional<std::string_view> platform = record::stopPlatform(stop, at);
        Statistics& st = stats[*pos];
        const size_t slot = st.trackSlot(platform.value_or(directionCode(ref.direction)));
        ++st.tracks[slot].count[ref.direction == Direction::down ? 0 : 1];
        // For now the track's place in the order of first sighting; made a sorted position below.
        if (platform) ref.track = TrackIndex(slot);
      }
      if (!first) continue;  // never on the line

      auto rootOf = [&](size_t i) { return *table.position(timetable[i].at("name").get_string()); };
      const StationIndex originRoot = rootOf(*first);
      if (*first != 0) stats[originRoot].outer.emplace_back(timetable.front().at("name").get_string());
      markMajor(table.stations[originRoot]);
      const StationIndex terminalRoot = rootOf(*last);
      if (*last != timetable.size() - 1)
        stats[terminalRoot].outer.emplace_back(timetable.back().at("name").get_string());
      markMajor(table.stations[terminalRoot]);
    }
  }

  StationRecord& firstStation = table.stations.front();
  firstStation.scale = "Ekikibo_Syuyou";
  firstStation.dispType = "Jikokukeisiki_NoboriChaku";
  StationRecord& lastStation = table.stations.back();
  lastStation.scale = "Ekikibo_Syuyou";
  lastStation.dispType = "Jikokukeisiki_KudariChaku";

  for (size_t p = 0; p < table.stations.size(); ++p) {
    StationRecord& s = table.stations[p];
    Statistics& st = stats[p];
    if (!st.tracks.empty()) {
      size_t down = 0, up = 0;
      for (size_t i = 1; i < st.tracks.size(); ++i) {
        if (st.tracks[i].count[0] > st.tracks[down].count[0]) down = i;
        if (st.tracks[i].count[1] > st.tracks[up].count[1]) up = i;
      }
      std::vector<std::pair<std::pair<int64_t, std::string>, size_t>> keyed;
      keyed.reserve(st.tracks.size());
      for (size_t i = 0; i < st.tracks.size(); ++i) keyed.emplace_back(platformSort(st.tracks[i].name), i);
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t k = 0; k < keyed.size(); ++k) {
        const size_t i = keyed[k].second;
        if (i == down) s.downMain = TrackIndex(k);
        if (i == up) s.upMain = TrackIndex(k);
        st.tracks[i].sorted = TrackIndex(k);
        s.tracks.push_back(st.tracks[i].name);
      }
    }
    std::sort(st.outer.begin(), st.outer.end());
    st.outer.erase(std::unique(st.outer.begin(), st.outer.end()), st.outer.end());
    for (size_t k = 0; k < st.outer.size(); ++k) s.outerIndex.emplace(st.outer[k], k);
    s.outerTerminals = std::move(st.outer);
  }
  for (StopRef& ref : table.stops)
    if (ref.track) ref.track = stats[*ref.station].tracks[*ref.track].sorted;
  return table;
}

void applyDirectionNames(StationTable& table, const json::object& railwayData) {
  auto name = [&](const char* key, const char* fallback) -> std::string {
    auto it = railwayData.find(key);
    if (it == railwayData.end()) return fallback;
    return std::string(record::requireString(it->value(), {}, std::string("railwayData の ") + key));
  };
  const std::string down = name("ascendingDirectionName", "下り");
  const std::string up = name("descendingDirectionName", "上り");
  for (StationRecord& s : table.stations)
    for (std::string& track : s.tracks) {
      if (track == "UP")
        track = up;
      else if (track == "DN")
        track = down;
    }
}

}  // namespace kestrune::oudia
