#include "text/lines.h"

namespace kestrune::lines {

bool Reader::next(std::string_view& line) {
  if (done_) return false;
  const size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) {
    line = text_.substr(pos_);
    done_ = true;
    return true;
  }
  line = text_.substr(pos_, end - pos_);
  pos_ = end + (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1);
  return true;
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> out;
  Reader reader(text);
  for (std::string_view line; reader.next(line);) out.push_back(line);
  return out;
}

}  // namespace kestrune::lines
