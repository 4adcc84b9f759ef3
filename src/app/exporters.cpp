#include "exporters.h"

#include "app/file_output.h"
#include "model/json_form.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <array>

namespace kestrune::shell {
namespace {

std::unique_ptr<oudia::OudBox> document(const ExportInput& in) { return oudia::buildDocument(in.data, in.options); }

// The OuDiaSecond file: the BOM and the text written with CR LF straight into a buffer reserved
// for it (no value holds a line break of its own).
Exported oudiaSecond(const ExportInput&, const oudia::OudBox* document) {
  Exported out;
  out.bytes.reserve(oudia::BOM_FOR_UTF8.size() + oudia::oudSizeEstimate(*document));
  out.bytes = oudia::BOM_FOR_UTF8;
  oudia::appendOud(out.bytes, *document, 2, "\r\n");
  return out;
}

// The OuDia file: the text in Shift_JIS (with the editors' backslashes), CR LF.
Exported oudia(const ExportInput& in, const oudia::OudBox* document) {
  Exported out;
  std::string text;
  oudia::appendOud(text, *document, 1, "\n");
  if (in.replaceUnencodable) {
    std::vector<Replacement> made;
    text = withUsualForms(text, made);
    out.replacements = std::move(made);
  }
  out.bytes = toCrLf(encodeOudiaText(text));
  return out;
}

// The record's JSON text, written with CR LF straight away (no value holds a line break).
Exported record(const ExportInput& in, const oudia::OudBox*) {
  Exported out;
  out.bytes = model::write(in.data, "\r\n");
  return out;
}

constexpr std::array<Exporter, 3> kExporters{{
    {"OuDiaSecond", "oud2", true, document, oudiaSecond},
    {"OuDia", "oud", true, document, oudia},
    {"json", "json", false, nullptr, record},
}};

}  // namespace

std::span<const Exporter> exporters() { return kExporters; }

const Exporter* findExporter(std::string_view name) {
  for (const Exporter& e : kExporters)
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace kestrune::shell
