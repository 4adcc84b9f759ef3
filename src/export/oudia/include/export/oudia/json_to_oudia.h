#pragma once
// Conversion of a TrainData record into OuDia / OuDiaSecond text.
#include "oudia/oud_box.h"

#include <boost/json.hpp>

#include <memory>
#include <string>

namespace kestrune::oudia {

// Converts the four parts of a TrainData record with the converter's options (typeChangeSeparate,
// trainNameFormat, trainNoReplaceBefore, trainNoReplaceAfter, comment; each optional) into an
// OuDia document and returns its root. Fills in the null stop types of `trains` (the only change
// made to the record) once the trains are converted. Throws kestrune::Error, naming the dia, train and station where it
// can, on a record or options that break the converter's rules.
std::unique_ptr<OudBox> jsonToOudia(const boost::json::object& railwayData, const boost::json::array& stations,
                                    boost::json::object& trains, const boost::json::object& types,
                                    const boost::json::object& option);

// Converts a whole TrainData record (railwayData, stations, trains, types) with `options` into an
// OuDia document and returns its root; the same tree for both format versions. The dias are
// converted side by side, only reading the record; then the filled-in stop types are written back
// into the record's stop entries, in place (other threads may go on reading the record's other
// values). Throws kestrune::Error on a record that breaks the converter's rules.
std::unique_ptr<OudBox> buildDocument(boost::json::object& record, const boost::json::object& options);

// Converts the record's railwayData, stations, trains and types with `options` (converter
// options: typeChangeSeparate, trainNameFormat, trainNoReplaceBefore, trainNoReplaceAfter,
// comment) and renders the document as text of format version 1 (OuDia) or 2 (OuDiaSecond),
// with LF line breaks and no byte-order mark. Writes the filled-in stop types back into the
// record's stop entries. Throws kestrune::Error on a record that breaks the converter's rules.
std::string convertToOudText(boost::json::object& record, const boost::json::object& options, int version);

// Throws the same kestrune::Error as the conversion would for bad options (a value of the wrong
// kind, an invalid trainNoReplaceBefore pattern, a trainNoReplaceAfter that refers to a missing
// group), so that a caller can refuse them before fetching any data.
void checkOptions(const boost::json::object& options);

}  // namespace kestrune::oudia
