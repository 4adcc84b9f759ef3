#pragma once
// Second phase of the record conversion: the sorted type list, the fill-in of missing stop types,
// and the splitting of every train into OuDia trains with their operation values.
#include "export/oudia/station_table.h"

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::oudia {

struct TypeRecord {
  std::string name;
  std::string shortName;
  std::string color;  // OuDia colour of the type's colour code, brightened
  std::string bold;   // "0" for the stopping types 普通, 各駅停車, 各停; else "1"
};

// Position of a type in the sorted type list (the Syubetsu number of a train).
using TypeIndex = std::uint32_t;

struct TypeList {
  std::vector<TypeRecord> types;  // in typeSort order
  TextMap<TypeIndex> index;       // type name -> position
};

// Builds the type list from the record's `types` (each entry needs a text `short` and `colorCode`).
TypeList buildTypeList(const boost::json::object& types);

// The type of every stop of the train, into `types` (one per stop, in order), with the null types
// filled in: all null gives the empty text; otherwise a gap takes the last type before it,
// leading gaps the first type. The record is left as it is.
void fillStopTypes(const boost::json::array& timetable, const record::Where& where,
                   std::vector<const boost::json::string*>& types);

// One station of an OuDia train. Times point into the record, which outlives the conversion.
struct Slot {
  int64_t stopType = 0;  // 0 not served, 1 stops, 2 passes (or the stop's own stopType)
  const boost::json::string* arr = nullptr;
  const boost::json::string* dep = nullptr;
  std::optional<TrackIndex> platformIndex;  // none: written "-"
};

struct OperationValue {
  std::string key;    // "Operation<position>B" / "Operation<position>A"; empty while unset
  std::string value;  // one operation text
};

// One part of a record train.
struct OudTrain {
  const boost::json::object* source = nullptr;  // the record's train (number, name, car, note...)
  TypeIndex typeIndex = 0;
  Direction direction = Direction::down;
  std::vector<Slot> timetable;  // one slot per station, line order
  OperationValue originOperation;
  OperationValue destinationOperation;
};

struct DiaTrains {
  std::string name;
  std::vector<OudTrain> down;
  std::vector<OudTrain> up;
};

// Splits the trains of every dia into OuDia trains, the dias side by side; the record is only
// read. Throws kestrune::Error naming dia, train and station on a record that
// breaks the converter's rules (an unknown type, a malformed time, a missing key...).
std::vector<DiaTrains> splitTrains(const boost::json::object& trains, const StationTable& table,
                                   const TypeList& typeList, bool typeChangeSeparate);

}  // namespace kestrune::oudia
