#pragma once
// Helpers applied to train types and trains: OuDia colours, type order and displayed names.
#include <boost/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::oudia {

// A web colour code (#RRGGBB or #RGB; the first character is not examined) as an OuDia colour
// "00BBGGRR"; any other length gives "00000000". With `brighter`, the two components other than
// the largest are pushed 1.3 times further away from it (lowercase hex); a pair that is not
// hexadecimal then throws kestrune::Error (kind input).
std::string codeToOudColor(std::string_view colorCode, bool brighter = false);

// The sort key (rank, name) of a type name: the sum of the weights of the keywords it contains;
// a rank of 0 becomes 10000000000 so that such types come last.
std::pair<std::int64_t, std::string> typeSort(std::string_view typeName);

// A train's displayed name: the name part, a space and the format with "%種別%", "%行先%" and
// "%両数%" replaced by the train's type, destination and car count, blanks trimmed at both ends.
// `train` may hold "name" (a text, or a list [name, number]), "type", "destination", "car".
std::string formatTrainName(std::string_view format, const boost::json::object& train);

// The number that goes with a list name [name, number], or the empty text.
std::string formatTrainNameNumber(const boost::json::object& train);

}  // namespace kestrune::oudia
