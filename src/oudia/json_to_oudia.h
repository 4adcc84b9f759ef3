#pragma once
// Conversion of a TrainData record into OuDia / OuDiaSecond text.
#include <boost/json.hpp>

#include <string>

namespace kestrune::oudia {

// Converts the record's railwayData, stations, trains and types with `options` (converter
// options: typeChangeSeparate, trainNameFormat, trainNoReplaceBefore, trainNoReplaceAfter,
// comment) and renders the document as text of format version 1 (OuDia) or 2 (OuDiaSecond),
// with LF line breaks and no byte-order mark. Writes the filled-in stop types back into the
// record's stop entries. Throws kestrune::Error on a record that breaks the converter's rules.
std::string convertToOudText(boost::json::object& record, const boost::json::object& options, int version);

}  // namespace kestrune::oudia
