// The argument text form of the page sink on arbitrary bytes (invalid UTF-8 included): the input
// is cut at NUL bytes into texts; a piece that starts with "#" becomes a whole number and one
// that starts with "[" a list of its characters' texts.
#include "app/page_display.h"
#include "common/error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  shell::Args args;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (piece.starts_with("#")) {
      std::uint64_t n = 0;
      for (char c : piece.substr(1)) n = n * 31 + static_cast<unsigned char>(c);
      args.emplace_back(static_cast<std::int64_t>(n));
    } else if (piece.starts_with("[")) {
      boost::json::array list;
      for (char c : piece.substr(1)) list.emplace_back(boost::json::string(1, c));
      args.emplace_back(std::move(list));
    } else {
      args.emplace_back(boost::json::string(piece));
    }
    start = end + 1;
  }
  try {
    (void)shell::argumentText(args);
  } catch (const Error&) {
  }
  return 0;
}
