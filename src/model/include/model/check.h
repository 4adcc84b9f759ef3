#pragma once
// What a record must satisfy to be converted into an OuDia document, checked in one walk with the
// messages and places (dia, train, station) of the conversion's errors.
#include "common/error.h"
#include "model/train_data.h"

#include <string_view>

namespace kestrune::model {

// Where an item stands in the record, for error messages. Empty parts are left out.
struct Place {
  std::string_view dia;
  std::string_view train;    // train number (or its key when the number is not a text)
  std::string_view station;  // stop or station name
};

// Throws Error(kind, "ダイヤ「D」、列車「T」、駅「S」: message") (parts that are empty left out).
[[noreturn]] void fail(ErrorKind kind, const Place& place, std::string_view message);

// "不正な値です（WHATがEXPECTEDではなくKINDです）".
std::string wrongKind(std::string_view what, std::string_view expected, Kind kind);

// The train's label in messages: its number when that is a text, else its key.
std::string_view trainLabel(const TrainData& data, const Train& train);

// Checks, in the order the conversion meets them:
// - the parts stations, trains and types are there;
// - stations: not empty; each a text `name`, unique; a `loopStationIndex` that is null or a whole
//   number;
// - every train: a `timetable` that is not empty, a text `number`, a `destination`, a `note` that
//   is null or a list of texts; every stop a text `name`; every stop on the line a `direction`
//   "DN" or "UP" and a `platform` that is null or a text;
// - types: a text `short` and `colorCode` each;
// - every stop a `type`, null or a text; every stop on the line a `stopType` that is null or a
//   whole number, and `arr` and `dep` null or texts;
// - the header's ascendingDirectionName and descendingDirectionName texts when present, and its
//   `name` a text.
// Throws kestrune::Error at the first fault. Whether a type is listed, and whether a time text is
// one the OuDia writer reads, is the converter's to say.
void checkForConversion(const TrainData& data);

}  // namespace kestrune::model
