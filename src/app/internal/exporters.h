#pragma once
// The outputs of a conversion, one table: each output's name (as the command line and the page
// give it), its file extension and how its bytes are made from the record.
#include "app/usual_forms.h"
#include "export/oudia/json_to_oudia.h"
#include "model/train_data.h"

#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::oudia {
class OudBox;
}

namespace kestrune::shell {

// What an output is made from.
struct ExportInput {
  const model::TrainData& data;
  const oudia::ConvertOptions& options;  // read once, before the record was fetched
  // OuDia: characters Shift_JIS cannot hold become their usual forms instead of failing.
  bool replaceUnencodable = false;
};

struct Exported {
  std::string bytes;  // the whole file, line breaks CR LF
  // The usual forms put in, when they were asked for.
  std::optional<std::vector<Replacement>> replacements;
};

struct Exporter {
  const char* name;       // "OuDiaSecond", "OuDia", "json"
  const char* extension;  // without the dot
  // Whether the output is a converted document (and so reads the converter's options).
  bool converts;
  // A converted output is made in two steps: the document from the record (which holds nothing of
  // the record, so the record can go before the text is written), then the file from the document.
  // Throws kestrune::Error on a record the output cannot hold (see oudia::buildDocument).
  std::unique_ptr<oudia::OudBox> (*document)(const ExportInput& input);  // nullptr: no document
  // The file of the document, or of the record when the output has no document (only then does it
  // read the record, which may be gone by now). Throws
  // kestrune::Error on characters the file cannot hold (encodeOudiaText for the OuDia file).
  Exported (*write)(const ExportInput& input, const oudia::OudBox* document);
};

// The options of one run's output (outputParams), read once, before anything is fetched.
struct OutputOptions {
  oudia::ConvertOptions convert;  // read for an output that converts; `comment` is left for the driver
  bool replaceUnencodable = false;
  bool openFile = false;  // open the written file with the App's opener
};

// Reads `outputParams` for `output`: the converter's options (oudia::parseOptions, only when the
// output converts), then replaceUnencodable (a true or false; a null counts as absent) and openFile
// (true opens the file; any other value does not). A wrong value is a kestrune::Error (kind input)
// naming the option; other keys are left alone.
OutputOptions readOutputOptions(const boost::json::object& outputParams, const Exporter& output);

std::span<const Exporter> exporters();
// The output of that name, or nullptr.
const Exporter* findExporter(std::string_view name);

}  // namespace kestrune::shell
