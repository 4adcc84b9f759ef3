// The baseline of the conversion benchmark: a whole process that only reads a record file and
// parses it with Boost.JSON, as the conversion's own first step does.
// Usage: bench_parse_record RECORD.json
#include <boost/json.hpp>

#include "read_whole.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORD.json\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!kestrune::bench::readWhole(argv[1], text)) return 1;
  boost::system::error_code ec;
  const boost::json::value record = boost::json::parse(text, ec);
  if (ec || !record.is_object()) {
    std::fprintf(stderr, "not a JSON object: %s\n", ec.message().c_str());
    return 1;
  }
  // Something of the tree is used, so that the parse cannot be left out.
  std::printf("%zu\n", record.get_object().size());
  return 0;
}
