#pragma once
// Third phase of the record conversion: the converter's options and the assembly of the whole
// document in the map form that fromDict turns into a node tree.
#include "common/regex.h"
#include "oudia/station_table.h"
#include "oudia/train_split.h"

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrune::oudia {

struct ConvertOptions {
  bool typeChangeSeparate = true;
  std::string trainNameFormat;
  std::optional<regex::Regex> trainNoReplace;  // unset: numbers are written unchanged
  std::string trainNoReplaceAfter;
  std::vector<std::string> comment;
};

// Reads the converter's options (every key optional; a null value counts as absent). Throws
// kestrune::Error for a value of the wrong kind, an invalid `trainNoReplaceBefore` pattern, or a
// `trainNoReplaceAfter` that refers to a group the pattern lacks.
ConvertOptions parseOptions(const boost::json::object& options);

// Builds the document's map form: root attributes, Rosen (stations, types, dias with their
// trains) and the fixed DispProp settings. Values are allocated from `storage`.
boost::json::object buildDocumentMap(const boost::json::object& railwayData, const StationTable& table,
                                     const TypeList& types, const std::vector<DiaTrains>& dias,
                                     const ConvertOptions& options, boost::json::storage_ptr storage = {});

}  // namespace kestrune::oudia
