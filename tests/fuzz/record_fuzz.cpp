// The whole record conversion on JSON records (mutated from a valid one), read into the typed
// record and converted to both diagram formats, with the converter's options taken from the
// record's "fuzzOptions" member; and the typed record: text that is no JSON is refused by it too, and a record it reads
// writes back as the record's JSON value does.
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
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
  model::TrainData read;
  try {
    read = model::read(text);
  } catch (const Error&) {
    return 0;
  }
  if (model::write(read) != json::writeRecord(record)) std::abort();
  boost::json::object options;
  if (const auto* o = record.if_contains("fuzzOptions"); o && o->is_object()) options = o->get_object();
  try {
    const std::unique_ptr<oudia::OudBox> document = oudia::buildDocument(read, oudia::parseOptions(options));
    for (int version : {1, 2}) (void)oudia::toOud(*document, version);
  } catch (const Error&) {
  }
  return 0;
}
