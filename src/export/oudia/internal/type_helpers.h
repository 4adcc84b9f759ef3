#pragma once
// Helpers applied to train types and trains: OuDia colours, type order and displayed names.
#include "model/train_data.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::oudia {

// The kind of a JSON value, in the model's terms.
model::Kind jsonKind(const boost::json::value& v);

// A web colour code (#RRGGBB or #RGB; the first character is not examined) as a brightened OuDia
// colour "00BBGGRR": the two components other than the largest are pushed 1.3 times further away
// from it (lowercase hex), the largest kept as written. Any other length gives "00000000"; a pair
// that is not hexadecimal throws kestrune::Error (kind input).
std::string codeToOudColor(std::string_view colorCode);

// The sort key (rank, name) of a type name: the sum of the weights of the keywords it contains;
// a rank of 0 becomes 10000000000 so that such types come last.
std::pair<std::int64_t, std::string> typeSort(std::string_view typeName);

// A train's displayed name: the name part (the train's `name`, or the first element of a list
// [name, number]), a space and the format with "%種別%", "%行先%" and "%両数%" replaced by `type`,
// the train's destination and its car count, blanks trimmed at both ends.
std::string formatTrainName(std::string_view format, const model::TrainData& data, const model::Train& train,
                            std::string_view type);

// The number that goes with a list name [name, number], or the empty text.
std::string formatTrainNameNumber(const model::TrainData& data, const model::Train& train);

}  // namespace kestrune::oudia
