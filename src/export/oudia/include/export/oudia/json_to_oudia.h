#pragma once
// Conversion of a TrainData record into an OuDia document (the same tree for the OuDia and the
// OuDiaSecond format; oudia/oud_text.h writes it in either).
#include "model/train_data.h"
#include "oudia/oud_box.h"
#include "text/regex.h"

#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::oudia {

// The converter's options, read once from their JSON form.
struct ConvertOptions {
  bool typeChangeSeparate = true;              // a train is cut where its type changes
  std::string trainNameFormat;                 // "%種別%", "%行先%" and "%両数%" replaced, after the train's name
  std::optional<regex::Regex> trainNoReplace;  // unset: numbers are written unchanged
  std::string trainNoReplaceAfter;
  std::vector<std::string> comment;  // the route's comment, one text per line
};

// The names of the options a caller hands the converter: typeChangeSeparate, trainNameFormat,
// trainNoReplaceBefore and trainNoReplaceAfter, in the order they are listed to a user. (The
// program sets `comment` itself, from the record's header.)
std::span<const std::string_view> optionNames();

// Reads the options of optionNames() and comment (every key optional; a null value counts as
// absent; other keys are left to the caller). Throws kestrune::Error (kind input) for a value of the wrong kind, an
// invalid trainNoReplaceBefore pattern, or a trainNoReplaceAfter that refers to a group the
// pattern lacks.
ConvertOptions parseOptions(const boost::json::object& options);

// Converts a record into an OuDia document and returns its root. The record is only read: its
// null stop types are filled in for the document alone. model::checkForConversion runs first;
// then the converter's own rules (a stop's type is listed in `types`, times are readable, colour
// codes have hexadecimal digits) throw kestrune::Error naming the dia, train and station at fault.
// The dias are converted side by side.
std::unique_ptr<OudBox> buildDocument(const model::TrainData& data, const ConvertOptions& options);

}  // namespace kestrune::oudia
