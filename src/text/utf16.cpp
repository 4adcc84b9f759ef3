/*
 * Converts between UTF-16 and UTF-8 by way of code points, leaving the UTF-8 side to
 * unicode::append and unicode::decode; unpaired surrogates and malformed bytes come out as U+FFFD
 * instead of failing.
 */
#include "text/utf16.h"

#include "text/unicode.h"

namespace kestrune::utf16 {

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE83 gives 0x10000 + 0xF400 + 0x283 = U+1F683; the extra increment skips the low half
      // just used.
      cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    unicode::append(out, cp);
  }
  return out;
}

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : unicode::decode(text)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      // Fits one unit and is no surrogate, since decode yields none.
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace kestrune::utf16
