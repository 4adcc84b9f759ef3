#include "model/check.h"

#include <string>

namespace kestrune::model {

void fail(ErrorKind kind, const Place& place, std::string_view message) {
  std::string text;
  auto part = [&text](const char* label, std::string_view value) {
    if (value.empty()) return;
    if (!text.empty()) text += "、";
    text += label;
    text += "「";
    text += value;
    text += "」";
  };
  part("ダイヤ", place.dia);
  part("列車", place.train);
  part("駅", place.station);
  if (!text.empty()) text += ": ";
  text += message;
  throw Error(kind, text);
}

std::string wrongKind(std::string_view what, std::string_view expected, Kind kind) {
  return "不正な値です（" + std::string(what) + "が" + std::string(expected) + "ではなく" + kindName(kind) + "です）";
}

std::string_view trainLabel(const TrainData& data, const Train& train) {
  return data.text(train.number.isText() ? train.number : train.key);
}

namespace {

void requireText(Field f, const Place& place, std::string_view what) {
  if (!f.isText()) fail(ErrorKind::input, place, wrongKind(what, "テキスト", f.kind()));
}

void requireKey(Field f, const Place& place, std::string_view owner, std::string_view key) {
  if (!f.present())
    fail(ErrorKind::input, place, std::string(owner) + "にキー「" + std::string(key) + "」がありません");
}

// A whole number in the range of int64, or null (absent counts as null).
bool integerOrNothing(const TrainData& data, Field f) { return f.isNothing() || data.integer(f).has_value(); }

void checkParts(const TrainData& data) {
  if (!data.hasStations()) throw Error(ErrorKind::input, "記録にキー「stations」がありません");
  if (!data.hasTrains()) throw Error(ErrorKind::input, "記録にキー「trains」がありません");
  if (!data.hasTypes()) throw Error(ErrorKind::input, "記録にキー「types」がありません");
}

void checkStations(const TrainData& data) {
  if (data.stations.empty()) fail(ErrorKind::input, {}, "駅リスト (stations) が空です");
  for (std::size_t i = 0; i < data.stations.size(); ++i) {
    const Station& s = data.stations[i];
    requireKey(s.name, {}, "駅", "name");
    requireText(s.name, {}, "駅名");
    const Place here{{}, {}, data.text(s.name)};
    if (!integerOrNothing(data, s.loopStationIndex))
      fail(ErrorKind::input, here,
           std::string("loopStationIndex が整数ではありません（") + kindName(s.loopStationIndex.kind()) + "）");
    if (data.findStation(data.text(s.name))->value() != i) fail(ErrorKind::input, here, "駅名が重複しています");
  }
}

void checkStopOnLine(const TrainData& data, const Stop& stop, const Place& at) {
  if (!stop.direction.present()) fail(ErrorKind::input, at, "停車駅にキー「direction」がありません");
  if (!data.direction(stop)) {
    const std::string shown = stop.direction.isText() ? "\"" + std::string(data.text(stop.direction)) + "\""
                                                      : kindName(stop.direction.kind());
    fail(ErrorKind::input, at, "路線上の停車駅の方向が \"DN\" でも \"UP\" でもありません（" + shown + "）");
  }
  if (!stop.platform.isNothing()) requireText(stop.platform, at, "番線 (platform)");
}

void checkTrains(const TrainData& data) {
  for (const Dia& dia : data.dias)
    for (const Train& train : dia.trains) {
      const Place where{data.text(dia.name), trainLabel(data, train), {}};
      if (!train.hasTimetable) fail(ErrorKind::input, where, "列車にキー「timetable」がありません");
      if (train.timetable.empty()) fail(ErrorKind::input, where, "時刻表 (timetable) が空です");
      requireKey(train.number, where, "列車", "number");
      requireText(train.number, where, "列車番号 (number)");
      requireKey(train.destination, where, "列車", "destination");
      requireKey(train.note, where, "列車", "note");
      if (!train.note.isNothing() && train.note.kind() != Kind::list)
        fail(ErrorKind::input, where, wrongKind("備考 (note)", "リスト", train.note.kind()));
      if (train.note.kind() == Kind::list) {
        // The note's JSON text is compact: its elements are texts when each starts with a quote.
        const std::string_view note = data.text(train.note);
        if (note.size() > 2) {
          bool inText = false;
          for (std::size_t i = 1; i + 1 < note.size(); ++i) {
            const char c = note[i];
            if (inText) {
              if (c == '\\')
                ++i;
              else if (c == '"')
                inText = false;
              continue;
            }
            if (c == '"') {
              inText = true;
              continue;
            }
            if (c == ',') continue;
            const Kind k = c == '['                 ? Kind::list
                           : c == '{'               ? Kind::map
                           : c == 'n'               ? Kind::null
                           : (c == 't' || c == 'f') ? Kind::boolean
                                                    : Kind::number;
            fail(ErrorKind::input, where, wrongKind("備考 (note) の要素", "テキスト", k));
          }
        }
      }
      for (const Stop& stop : train.timetable) {
        requireKey(stop.name, where, "停車駅", "name");
        requireText(stop.name, where, "停車駅名");
        if (stop.station) checkStopOnLine(data, stop, {where.dia, where.train, data.text(stop.name)});
      }
    }
}

void checkTypes(const TrainData& data) {
  for (const Type& type : data.types) {
    const std::string what = "種別「" + std::string(data.text(type.name)) + "」";
    requireKey(type.shortName, {}, what, "short");
    requireText(type.shortName, {}, what + "の short");
    requireKey(type.colorCode, {}, what, "colorCode");
    requireText(type.colorCode, {}, what + "の colorCode");
  }
}

void checkStopValues(const TrainData& data) {
  for (const Dia& dia : data.dias)
    for (const Train& train : dia.trains) {
      const Place where{data.text(dia.name), trainLabel(data, train), {}};
      for (const Stop& stop : train.timetable) {
        const Place at{where.dia, where.train, data.text(stop.name)};
        if (!stop.type.present()) fail(ErrorKind::input, at, "停車駅にキー「type」がありません");
        if (!stop.type.isNothing()) requireText(stop.type, at, "種別 (type)");
      }
      for (const Stop& stop : train.timetable) {
        if (!stop.station) continue;
        const Place at{where.dia, where.train, data.text(stop.name)};
        if (!integerOrNothing(data, stop.stopType))
          fail(ErrorKind::input, at,
               std::string("停車種別 (stopType) が整数ではありません（") + kindName(stop.stopType.kind()) + "）");
        if (!stop.arr.isNothing()) requireText(stop.arr, at, "時刻 (arr)");
        if (!stop.dep.isNothing()) requireText(stop.dep, at, "時刻 (dep)");
      }
    }
}

void checkHeader(const TrainData& data) {
  for (const char* key : {"ascendingDirectionName", "descendingDirectionName"}) {
    const Field f = data.headerValue(key);
    if (f.present()) requireText(f, {}, std::string("railwayData の ") + key);
  }
  const Field name = data.headerValue("name");
  if (!name.present()) fail(ErrorKind::input, {}, "railwayData にキー「name」がありません");
  requireText(name, {}, "railwayData の name");
}

}  // namespace

void checkForConversion(const TrainData& data) {
  checkParts(data);
  checkStations(data);
  checkTrains(data);
  checkTypes(data);
  checkStopValues(data);
  checkHeader(data);
}

}  // namespace kestrune::model
