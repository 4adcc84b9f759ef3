#include "export/oudia/train_split.h"

#include "common/error.h"
#include "common/parallel.h"
#include "export/oudia/type_helpers.h"
#include "oudia/values.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

namespace json = boost::json;

namespace kestrune::oudia {

using record::Where;

TypeList buildTypeList(const json::object& types) {
  struct Keyed {
    std::pair<int64_t, std::string> key;
    TypeRecord type;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(types.size());
  for (const auto& [name, value] : types) {
    const std::string what = "種別「" + std::string(name) + "」";
    const json::object& entry = record::requireObject(value, {}, what);
    TypeRecord t;
    t.name = name;
    t.shortName = record::requireString(record::require(entry, "short", {}, what), {}, what + "の short");
    const json::string& code =
        record::requireString(record::require(entry, "colorCode", {}, what), {}, what + "の colorCode");
    try {
      t.color = codeToOudColor(code, true);
    } catch (const Error& e) {
      record::fail(ErrorKind::input, {}, what + "の色「" + std::string(code) + "」を読めません（" + e.message() + "）");
    }
    t.bold = (name == "普通" || name == "各駅停車" || name == "各停") ? "0" : "1";
    keyed.push_back({typeSort(name), std::move(t)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  TypeList list;
  list.types.reserve(keyed.size());
  for (Keyed& k : keyed) {
    list.index.emplace(k.type.name, TypeIndex(list.types.size()));
    list.types.push_back(std::move(k.type));
  }
  return list;
}

void fillStopTypes(const json::array& timetable, const Where& where, std::vector<const json::string*>& types) {
  types.clear();
  types.reserve(timetable.size());
  const json::string* first = nullptr;
  for (const json::value& stopValue : timetable) {
    const json::object& stop = stopValue.as_object();
    // The stop's place (a second lookup) is only worked out for an error.
    auto at = [&] {
      Where w = where;
      if (const json::value* name = stop.if_contains("name"); name && name->is_string()) w.station = name->get_string();
      return w;
    };
    auto it = stop.find("type");
    if (it == stop.end()) record::fail(ErrorKind::input, at(), "停車駅にキー「type」がありません");
    const json::value& type = it->value();
    if (type.is_null()) {
      types.push_back(nullptr);
      continue;
    }
    const json::string& t = type.is_string() ? type.get_string() : record::requireString(type, at(), "種別 (type)");
    types.push_back(&t);
    if (!first) first = &t;
  }
  static const json::string none;
  const json::string* fill = first ? first : &none;
  for (const json::string*& type : types) {
    if (type)
      fill = type;
    else
      type = fill;
  }
}

namespace {

// A time text of the record, checked once so that rendering cannot fail on it later.
const json::string* checkedTime(const json::value* value, const char* key, const Where& at) {
  if (!value || value->is_null()) return nullptr;
  // The label is only made for the error.
  const json::string& s =
      value->is_string() ? value->get_string() : record::requireString(*value, at, std::string("時刻 (") + key + ")");
  // The record's own form HH:MM needs no further look.
  if (s.size() == 5 && s[2] == ':' && std::isdigit((unsigned char)s[0]) && std::isdigit((unsigned char)s[1]) &&
      std::isdigit((unsigned char)s[3]) && std::isdigit((unsigned char)s[4]))
    return &s;
  // A time is carried into the document inside the station-time text, whose separators it must
  // not hold (no readable time does).
  bool readable = std::string_view(s).find_first_of(",;/$") == std::string_view::npos;
  if (readable) {
    try {
      formatTime(std::string_view(s), 1);
      formatTime(std::string_view(s), 2);
    } catch (const std::exception&) {
      readable = false;
    }
  }
  if (!readable)
    record::fail(ErrorKind::input, at, std::string("時刻 (") + key + ")「" + std::string(s) + "」を読めません");
  return &s;
}

std::string operationTime(const json::string* time, const Where& at, const char* what) {
  if (!time) record::fail(ErrorKind::input, at, std::string(what) + "がありません");
  try {
    return formatTime(std::string_view(*time), 1);
  } catch (const std::exception&) {
    record::fail(ErrorKind::input, at, std::string(what) + "「" + std::string(*time) + "」を読めません");
  }
}

// The first of two times that is neither absent nor empty, else "00:00".
const json::string& firstTime(const json::string* a, const json::string* b) {
  static const json::string midnight("00:00");
  if (a && !a->empty()) return *a;
  if (b && !b->empty()) return *b;
  return midnight;
}

class Splitter {
 public:
  Splitter(const StationTable& table, const TypeList& types, bool typeChangeSeparate)
      : table_(table), types_(types), separate_(typeChangeSeparate), n_(table.stations.size()) {}

  // `refs`: what the station walk recorded for each stop of the timetable.
  // `types`: the stops' types, filled in.
  void split(const json::object& train, const json::array& timetable, const StopRef* refs,
             const std::vector<const json::string*>& types, const Where& where, DiaTrains& out);

 private:
  struct Part {
    OudTrain train;
    // The first and last slots written, for keying a part without times.
    StationIndex firstWritten = std::numeric_limits<StationIndex>::max();
    StationIndex lastWritten = 0;
  };

  Part newPart(const json::object& train, const json::string& type, Direction dir, const Where& at) const {
    auto it = types_.index.find(std::string_view(type));
    if (it == types_.index.end())
      record::fail(ErrorKind::input, at, "種別「" + std::string(type) + "」が種別一覧 (types) にありません");
    Part p;
    p.train.source = &train;
    p.train.typeIndex = it->second;
    p.train.direction = dir;
    p.train.timetable.resize(n_);
    for (size_t i = 0; i < n_; ++i) p.train.timetable[i].platformIndex = table_.stations[i].mainTrack(dir);
    return p;
  }

  // A line position counted in the part's running direction, as operation keys count it.
  size_t keyPosition(StationIndex linePos, Direction dir) const {
    return dir == Direction::down ? linePos : n_ - 1 - linePos;
  }

  const StationTable& table_;
  const TypeList& types_;
  bool separate_;
  size_t n_;
  std::vector<Part> parts_;
};

void Splitter::split(const json::object& train, const json::array& timetable, const StopRef* refs,
                     const std::vector<const json::string*>& types, const Where& where, DiaTrains& out) {
  parts_.clear();
  std::optional<Part> current;
  std::optional<size_t> firstOn, lastOn;
  for (size_t i = 0; i < timetable.size(); ++i) {
    const StopRef& ref = refs[i];
    if (!ref.station) continue;
    const StationIndex pos = *ref.station;
    const record::StopFields stop = record::scanStop(timetable[i].get_object());
    if (!firstOn) firstOn = i;
    lastOn = i;
    Where at = where;
    at.station = stop.name->get_string();
    const Direction dir = ref.direction;
    const json::string& type = *types[i];
    if (!current) current = newPart(train, type, dir, at);

    const Slot& seen = current->train.timetable[pos];
    const bool servedWithBothTimes = seen.arr && seen.dep;
    const bool cutHere = dir != current->train.direction ||
                         (separate_ && std::string_view(type) != types_.types[current->train.typeIndex].name);
    auto write = [&](Part& part) {
      Slot& slot = part.train.timetable[pos];
      slot.stopType = 1;
      if (stop.stopType && !stop.stopType->is_null()) {
        if (auto v = stop.stopType->if_int64())
          slot.stopType = *v;
        else if (auto u = stop.stopType->if_uint64(); u && *u <= uint64_t(INT64_MAX))
          slot.stopType = int64_t(*u);
        else
          record::fail(
              ErrorKind::input, at,
              std::string("停車種別 (stopType) が整数ではありません（") + record::kindName(*stop.stopType) + "）");
      }
      slot.arr = checkedTime(stop.arr, "arr", at);
      slot.dep = checkedTime(stop.dep, "dep", at);
      if (ref.track) slot.platformIndex = ref.track;
      part.firstWritten = std::min(part.firstWritten, pos);
      part.lastWritten = std::max(part.lastWritten, pos);
    };
    if (cutHere) {
      write(*current);
      parts_.push_back(std::move(*current));
      current = newPart(train, type, dir, at);
    } else if (servedWithBothTimes) {
      parts_.push_back(std::move(*current));
      current = newPart(train, type, dir, at);
    }
    write(*current);
  }
  if (current) parts_.push_back(std::move(*current));
  if (parts_.empty()) return;

  const std::string_view trainLabel = where.train;
  if (*firstOn != 0) {
    const record::StopFields origin = record::scanStop(timetable.front().get_object());
    const record::StopFields root = record::scanStop(timetable[*firstOn].get_object());
    const std::string_view rootName = root.name->get_string();
    const StationIndex rootPos = *refs[*firstOn].station;
    const json::string& originName = origin.name->get_string();
    Where at{where.dia, trainLabel, originName};
    Where rootAt{where.dia, trainLabel, rootName};
    OudTrain& first = parts_.front().train;
    const json::string& branchTime =
        firstTime(checkedTime(root.arr, "arr", rootAt), checkedTime(root.dep, "dep", rootAt));
    const std::string originTime = operationTime(checkedTime(origin.dep, "dep", at), at, "始発駅の発時刻");
    const size_t outer = table_.stations[rootPos].outerIndex.find(std::string_view(originName))->second;
    first.originOperation.key = "Operation" + std::to_string(keyPosition(rootPos, first.direction)) + "B";
    first.originOperation.value =
        "4/" + std::to_string(outer) + "$" + originTime + "/" + operationTime(&branchTime, rootAt, "分岐駅の時刻");
  }
  if (*lastOn != timetable.size() - 1) {
    const record::StopFields terminal = record::scanStop(timetable.back().get_object());
    const record::StopFields root = record::scanStop(timetable[*lastOn].get_object());
    const std::string_view rootName = root.name->get_string();
    const StationIndex rootPos = *refs[*lastOn].station;
    const json::string& terminalName = terminal.name->get_string();
    Where at{where.dia, trainLabel, terminalName};
    Where rootAt{where.dia, trainLabel, rootName};
    OudTrain& last = parts_.back().train;
    const json::string* rootArr = checkedTime(root.arr, "arr", rootAt);
    const json::string* rootDep = checkedTime(root.dep, "dep", rootAt);
    const json::string& branchTime = firstTime(rootDep, rootArr);
    last.timetable[rootPos].arr = rootArr ? rootArr : rootDep;
    const std::string terminalTime = operationTime(checkedTime(terminal.arr, "arr", at), at, "終着駅の着時刻");
    const size_t outer = table_.stations[rootPos].outerIndex.find(std::string_view(terminalName))->second;
    last.destinationOperation.key = "Operation" + std::to_string(keyPosition(rootPos, last.direction)) + "A";
    last.destinationOperation.value =
        "4/" + std::to_string(outer) + "$" + operationTime(&branchTime, rootAt, "分岐駅の時刻") + "/" + terminalTime;
  }

  for (Part& part : parts_) {
    OudTrain& t = part.train;
    std::optional<StationIndex> firstTimed;
    StationIndex f = 0, l = 0;
    for (StationIndex i = 0; i < n_; ++i)
      if (t.timetable[i].arr || t.timetable[i].dep) {
        if (!firstTimed) firstTimed = i;
        l = i;
      }
    if (!firstTimed) {
      // No timed slot: the part is keyed by the slots it was written to.
      f = part.firstWritten;
      l = part.lastWritten;
    } else {
      f = *firstTimed;
      for (StationIndex i = f; i <= l; ++i)
        if (!t.timetable[i].arr && !t.timetable[i].dep) t.timetable[i].stopType = 2;
    }
    const bool down = t.direction == Direction::down;
    if (t.originOperation.key.empty())
      t.originOperation = {"Operation" + std::to_string(down ? f : n_ - 1 - l) + "B", "5/$0"};
    if (t.destinationOperation.key.empty())
      t.destinationOperation = {"Operation" + std::to_string(down ? l : n_ - 1 - f) + "A", "5/$0"};
    (down ? out.down : out.up).push_back(std::move(t));
  }
}

}  // namespace

std::vector<DiaTrains> splitTrains(const json::object& trains, const StationTable& table, const TypeList& typeList,
                                   bool typeChangeSeparate) {
  // Where each dia's stops start in table.stops, which follows the same walk.
  std::vector<size_t> firstStop;
  firstStop.reserve(trains.size() + 1);
  firstStop.push_back(0);
  for (const auto& [diaName, diaValue] : trains) {
    size_t stops = firstStop.back();
    for (const auto& [key, trainValue] : diaValue.as_object())  // checked by the station table
      stops += trainValue.as_object().at("timetable").as_array().size();
    firstStop.push_back(stops);
  }
  if (firstStop.back() > table.stops.size()) throw Error(ErrorKind::internal, "駅一覧の作成後に列車が変わりました");

  // The dias share nothing but the read-only tables: they are split side by side.
  std::vector<DiaTrains> result(trains.size());
  parallel::forEach(trains.size(), [&](size_t d) {
    const auto& [diaName, diaValue] = *(trains.begin() + static_cast<std::ptrdiff_t>(d));
    DiaTrains& dia = result[d];
    dia.name = diaName;
    Splitter splitter(table, typeList, typeChangeSeparate);
    std::vector<const json::string*> types;
    const StopRef* stops = table.stops.data() + firstStop[d];
    for (const auto& [key, trainValue] : diaValue.as_object()) {
      const json::object& train = trainValue.as_object();
      Where where{diaName, record::trainLabel(train, key), {}};
      const json::array& timetable = train.at("timetable").as_array();
      fillStopTypes(timetable, where, types);
      splitter.split(train, timetable, stops, types, where, dia);
      stops += timetable.size();
    }
  });
  return result;
}

}  // namespace kestrune::oudia
