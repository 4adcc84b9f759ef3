#pragma once
// A TrainData record handed in whole, as its JSON text, read into the typed model with every key
// the model does not interpret kept in its place.
#include "model/train_data.h"

#include <string_view>

namespace kestrune::record {

// The record that `text` holds, or an input Error whose message names the jsonData parameter the
// text came in: "jsonData: " and the reader's reason for a text that is no JSON (or too large),
// kNotARecord for JSON that is not a map, and the model's own message for a record of a wrong shape.
model::TrainData read(std::string_view text);

inline constexpr const char* kNotARecord = "jsonData が JSON の map (TrainData) ではありません";

}  // namespace kestrune::record
