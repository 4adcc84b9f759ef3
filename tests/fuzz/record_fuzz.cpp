// The whole record conversion on JSON records (mutated from a valid one), to both diagram
// formats, with the converter's options taken from the record's "fuzzOptions" member.
#include "common/error.h"
#include "common/json_text.h"
#include "oudia/json_to_oudia.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  boost::json::object record;
  try {
    boost::json::value parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.is_object()) return 0;
    record = std::move(parsed.get_object());
  } catch (const Error&) {
    return 0;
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
