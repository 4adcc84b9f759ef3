#pragma once
// How the baseline programs read their input: the whole file in one piece, as the program does.
#include <cstdio>
#include <fstream>
#include <string>

namespace kestrune::bench {

// The file's bytes in `text`; false, after saying so, when it cannot be read.
inline bool readWhole(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  in.seekg(0, std::ios::end);
  text.assign(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0, std::ios::beg);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return true;
}

}  // namespace kestrune::bench
