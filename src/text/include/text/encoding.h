#pragma once
// Text encodings (glibc iconv on Linux; on Windows, tables taken from it). All program text is
// UTF-8 inside.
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

// UTF-8 to Shift_JIS in its JIS X 0208 form (glibc's "SHIFT_JIS", on every platform: U+301C is
// 0x8160, U+FF5E has no code). Throws EncodeError for the first character that has no code
// (kind input; the message names the character, its U+XXXX and its byte offset), and Error
// (kind input) when the input is not valid UTF-8. Converts the whole text in one pass.
std::string utf8ToShiftJis(std::string_view utf8);

// Bytes in `charset` to UTF-8. "Shift_JIS"/"SJIS" and the other Shift_JIS labels are read as
// CP932, the superset that browsers and the diagram editors use; "EUC-JP" likewise in its
// Microsoft form; UTF-8 must be well-formed. These, and ISO-2022-JP, read the same on every
// platform. Linux knows every iconv name besides; Windows also US-ASCII and ISO-8859-1 only.
// Throws Error (kind input) on bytes that cannot be read, and Error (kind input)
// for a charset that the platform does not know.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// The character set a document declares: the charset parameter of `contentType`, else a
// <meta charset> or <meta http-equiv content="...charset=..."> within the first 4 KiB of the
// bytes (the http-equiv form only with http-equiv="Content-Type"); names and values are matched
// without regard to case. The empty text when none is declared. Lower-cased, quotes removed.
std::string declaredCharset(std::string_view bytes, std::string_view contentType);

// Decodes an HTML page by its declared charset (UTF-8 when none, or when toUtf8 does not know the
// declared one). Never fails: every byte sequence that cannot be read becomes U+FFFD. A leading
// UTF-8 byte-order mark is dropped when decoding as UTF-8.
std::string decodeHtml(std::string_view bytes, std::string_view contentType);

}  // namespace kestrune::encoding
