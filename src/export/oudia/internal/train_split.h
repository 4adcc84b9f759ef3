#pragma once
// Second phase of the record conversion: the sorted type list, the fill-in of missing stop types,
// and the splitting of every train into OuDia trains with their operation values.
#include "station_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrune::oudia {

struct TypeRecord {
  std::string_view name;  // into the record
  std::string_view shortName;
  std::string color;  // OuDia colour of the type's colour code, brightened
  const char* bold;   // "0" for the stopping types 普通, 各駅停車, 各停; else "1"
};

// The types in typeSort order; a TypeIdx here is a position in this list (the Syubetsu number of
// a train), not one in the record's `types`.
struct TypeList {
  std::vector<TypeRecord> types;
  std::unordered_map<std::string_view, TypeIdx> index;  // type name -> position

  const TypeRecord& type(TypeIdx i) const { return types[i.value()]; }
};

// Builds the type list from the record's `types`. Throws kestrune::Error for a colour code whose
// digits are not hexadecimal.
TypeList buildTypeList(const model::TrainData& data);

// The type of every stop of the train, into `types` (one per stop, in order), with the null types
// filled in: all null gives the empty text; otherwise a gap takes the last type before it,
// leading gaps the first type.
void fillStopTypes(const model::TrainData& data, const model::Train& train, std::vector<std::string_view>& types);

// One station of an OuDia train. Times are fields of the record, which outlives the conversion.
struct Slot {
  std::int64_t stopType = 0;  // 0 not served, 1 stops, 2 passes (or the stop's own stopType)
  model::Field arr;           // absent: no time
  model::Field dep;
  std::optional<TrackIdx> platformIndex;  // none: written "-"
};

struct OperationValue {
  std::string key;    // "Operation<position>B" / "Operation<position>A"; empty while unset
  std::string value;  // one operation text
};

// One part of a record train.
struct OudTrain {
  const model::Train* source = nullptr;  // the record's train (number, name, car, note...)
  TypeIdx typeIndex;
  Direction direction = Direction::down;
  std::vector<Slot> timetable;  // one slot per station, line order
  OperationValue originOperation;
  OperationValue destinationOperation;
};

// Receives the parts of the trains of the dia at `dia` (in data.dias), in record order, as each
// train is split; the part may be taken apart.
using PartSink = std::function<void(std::size_t dia, OudTrain& part)>;

// Splits the trains of every dia into OuDia trains and hands each to `sink`, the dias side by
// side (calls for different dias run at the same time). Throws kestrune::Error naming dia, train
// and station where the record breaks the converter's rules (an unknown type, a malformed time, an
// outer terminal without its time).
void splitTrains(const model::TrainData& data, const StationTable& table, const TypeList& typeList,
                 bool typeChangeSeparate, const PartSink& sink);

}  // namespace kestrune::oudia
