#pragma once
// The floor the record benchmarks measure against: a whole process that parses the record file
// with simdjson's DOM parser (simdjson::dom::parser::load) and does nothing more.
#include <simdjson.h>

#include <cstdio>

namespace kestrune::bench {

inline int parseWithSimdjson(const char* path) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto error = parser.load(path).get(doc)) {
    std::fprintf(stderr, "simdjson: %s\n", simdjson::error_message(error));
    return 1;
  }
  std::printf("%zu\n", doc.get_object().size());
  return 0;
}

}  // namespace kestrune::bench
