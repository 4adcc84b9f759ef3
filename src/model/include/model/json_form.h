#pragma once
// The JSON form of a TrainData record: reading its text straight into the model, and writing the
// model in the record layout (one tab per level, LF line breaks, no final line break), byte for
// byte what json::writeRecord (common/json_text.h) writes for the same record's JSON value.
#include "model/train_data.h"

#include <string>
#include <string_view>

namespace kestrune::model {

// Reads a record. Throws kestrune::Error:
// - kind input, with json::parse's messages, for text that is not JSON or is nested deeper than
//   json::kMaxDepth;
// - kind input "JSON の map (TrainData) ではありません" when the text is not a map;
// - kind input "レコードに railwayData がありません" and kind input "レコードの railwayData が map
//   ではありません";
// - kind input for a part of the record that is not the container it must be (stations a list of
//   maps; trains a map of dias, each a map of train maps; a train's timetable a list of stop maps;
//   types a map of maps), with the message and place (dia, train) the conversion gives it.
// Every other value is kept whatever its kind; model/check.h checks what a conversion needs.
// Stop::station is set for every stop whose name is a station's.
TrainData read(std::string_view text);

// The record's JSON text, each line break written as `lineEnd` (CR LF for a file).
std::string write(const TrainData& data, std::string_view lineEnd = "\n");
// The header (railwayData) alone as JSON text, at the outermost level (the comment lines).
std::string writeHeader(const TrainData& data);

}  // namespace kestrune::model
