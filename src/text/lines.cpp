#include "text/lines.h"

#include <cstring>

namespace kestrune::lines {

bool Reader::next(std::string_view& line) {
  if (done_) return false;
  // The first LF, then the first CR before it: two passes of memchr over the line, much faster than
  // looking at each byte for either.
  const size_t rest = text_.size() - pos_;
  if (rest == 0) {
    line = text_.substr(pos_);
    done_ = true;
    return true;
  }
  const char* from = text_.data() + pos_;
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
  const size_t lfAt = lf ? static_cast<size_t>(lf - from) : rest;
  const auto* cr = static_cast<const char*>(std::memchr(from, '\r', lfAt));
  const size_t end = cr ? pos_ + static_cast<size_t>(cr - from) : lf ? pos_ + lfAt : std::string_view::npos;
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
