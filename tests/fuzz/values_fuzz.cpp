// Station-time values, operation values and time texts on arbitrary text, written back in both
// format versions. The first byte picks the reader; the rest is the text.
#include "common/error.h"
#include "oudia/values.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int version : {1, 2}) {
    try {
      switch (data[0] % 3) {
        case 0: {
          const auto value = oudia::EkiJikoku::parse(text);
          (void)value.toOudValue(version);
          (void)value.displayValue();
          (void)oudia::EkiJikoku::parse(value.toOudValue(version)).toOudValue(version);
          break;
        }
        case 1: {
          const auto value = oudia::Operation::parse(text);
          (void)value.toOudValue(version);
          (void)value.displayValue();
          break;
        }
        default: (void)oudia::formatTime(text, version); break;
      }
    } catch (const Error&) {
    }
  }
  return 0;
}
