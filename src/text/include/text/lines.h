#pragma once
// Line splitting: lines end at CR LF, LF or CR, the breaks that the editors and web servers write.
#include <string_view>
#include <vector>

namespace kestrune::lines {

// Reads a text line by line, without the breaks. A text that ends with a break has an empty last
// line, and an empty text is one empty line.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // The next line; false after the last one.
  bool next(std::string_view& line);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
};

// All lines of `text` as Reader gives them: split("a\r\nb\rc\n") is {"a", "b", "c", ""}.
std::vector<std::string_view> split(std::string_view text);

}  // namespace kestrune::lines
