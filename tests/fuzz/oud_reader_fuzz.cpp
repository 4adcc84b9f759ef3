// The diagram-file reader on arbitrary bytes: a byte-order mark selects UTF-8, anything else is
// read as Shift_JIS. A read that succeeds must also render back to text and to the display text.
#include "common/error.h"
#include "oudia/display_text.h"
#include "oudia/oud_file.h"
#include "oudia/oud_text.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto root = oudia::fromOud(oudia::decodeOudBytes(std::string(bytes)));
    if (root) {
      (void)oudia::toOud(*root, 1);
      (void)oudia::toOud(*root, 2);
      std::ostringstream shown;
      oudia::writeDisplayText(shown, *root);
    }
  } catch (const Error&) {
  }
  return 0;
}
