#pragma once
// Text encodings over iconv. All program text is UTF-8 inside.
#include "common/error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::encoding {

// A character that the target encoding cannot represent.
class EncodeError : public Error {
 public:
  EncodeError(char32_t codePoint, size_t byteOffset, const std::string& encodingName);
  char32_t codePoint() const noexcept { return codePoint_; }
  size_t byteOffset() const noexcept { return byteOffset_; }  // offset in the UTF-8 input

 private:
  char32_t codePoint_;
  size_t byteOffset_;
};

// UTF-8 to Shift_JIS in its JIS X 0208 form (iconv "SHIFT_JIS": U+301C is 0x8160, U+FF5E has no
// code). Throws EncodeError for the first character that has no code.
std::string utf8ToShiftJis(std::string_view utf8);

// Bytes in `charset` (an iconv name; "Shift_JIS"/"SJIS" are read as CP932, the superset that
// browsers and the diagram editors use; "EUC-JP" likewise through its Microsoft form) to UTF-8.
// Throws Error (kind UnicodeDecodeError) on bytes that cannot be read.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// The character set a document declares: the charset parameter of `contentType`, else a
// <meta charset> or <meta http-equiv content="...charset=..."> within the first 4 KiB of the
// bytes; the empty text when none is declared. Lower-cased.
std::string declaredCharset(std::string_view bytes, std::string_view contentType);

// Decodes an HTML page by its declared charset (UTF-8 when none): toUtf8 or a UTF-8 check.
std::string decodeHtml(std::string_view bytes, std::string_view contentType);

}  // namespace kestrune::encoding
