// The whole record conversion on JSON records (mutated from a valid one), to both diagram
// formats, with the converter's options taken from the record's "fuzzOptions" member; and the
// typed record: text that is no JSON is refused by it too, and a record it reads writes back as the
// record's JSON value does.
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "text/json_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  boost::json::object record;
  try {
    boost::json::value parsed = json::parse(text);
    if (!parsed.is_object()) return 0;
    record = std::move(parsed.get_object());
  } catch (const Error& e) {
    try {
      (void)model::read(text);
      std::abort();  // the typed record read text that is no JSON
    } catch (const Error& m) {
      if (m.message() != e.message()) std::abort();
    }
    return 0;
  }
  try {
    if (model::write(model::read(text)) != json::writeRecord(record)) std::abort();
  } catch (const Error&) {
  }
  boost::json::object options;
  if (const auto* o = record.if_contains("fuzzOptions"); o && o->is_object()) options = o->get_object();
  for (int version : {1, 2}) {
    boost::json::object copy = record;
    try {
      oudia::checkOptions(options);
      (void)oudia::convertToOudText(copy, options, version);
    } catch (const Error&) {
    }
  }
  return 0;
}
