#pragma once
// A TrainData record handed in whole, as its JSON text, read into the typed model with every key
// the model does not interpret kept in its place.
#include "model/train_data.h"

#include <string>
#include <string_view>

namespace kestrune::record {

// The record that `text` holds, or an input Error whose message names the jsonData parameter the
// text came in: "jsonData: " and the reader's reason for a text that is no JSON (or too large),
// kNotARecord for JSON that is not a map, and the model's own message for a record of a wrong shape.
model::TrainData read(std::string_view text);

// The record in the file at the UTF-8 path `path`, of at most files::kRecordFileLimit bytes, read
// in pieces as they come from the disk, so that its text is never held whole. The errors of read()
// for its text, and a file Error naming the 記録ファイル and the path when the file cannot be read
// (missing, a folder, too large, ...).
model::TrainData readFile(const std::string& path);

inline constexpr const char* kNotARecord = "jsonData が JSON の map (TrainData) ではありません";

}  // namespace kestrune::record
