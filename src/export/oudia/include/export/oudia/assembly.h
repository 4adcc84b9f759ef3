#pragma once
// Third phase of the record conversion: the converter's options and the assembly of the whole
// document tree from the station table, the type list and the split trains.
#include "export/oudia/station_table.h"
#include "export/oudia/train_split.h"
#include "oudia/oud_box.h"
#include "text/regex.h"

#include <boost/json.hpp>

#include <memory>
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

// Builds the document tree: the root's attributes, Rosen (stations, types, dias with their
// trains) and the fixed DispProp settings. The root's FileType key holds no value: the writer
// writes the file type of the version it is given. Each train's slots are released once its node
// holds them, so that the trains do not stand in memory twice.
std::unique_ptr<OuDia> assembleDocument(const boost::json::object& railwayData, const StationTable& table,
                                        const TypeList& types, std::vector<DiaTrains> dias,
                                        const ConvertOptions& options);

}  // namespace kestrune::oudia
