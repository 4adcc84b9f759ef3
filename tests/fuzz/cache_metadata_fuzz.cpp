// The page cache's reader of stored pages on arbitrary bytes: the address it is asked for is the
// file's own second line, so that the fuzzer reaches the numbers behind it. A file it accepts
// must be exactly what the writer makes of the page it read.
#include "sources/site/page_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune::sitescrape;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t first = bytes.find('\n');
  const size_t second = first == std::string_view::npos ? first : bytes.find('\n', first + 1);
  const std::string_view url =
      second == std::string_view::npos ? std::string_view() : bytes.substr(first + 1, second - first - 1);
  const auto page = pagefile::decode(url, bytes);
  if (!page) return 0;
  if (page->fetchedAt < 0 || page->fetchedAt > pagefile::kLatestTime) std::abort();
  if (pagefile::encode(url, page->fetchedAt, page->contentType, page->body) != bytes) std::abort();
  return 0;
}
