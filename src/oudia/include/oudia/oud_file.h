#pragma once
// Reading OuDia / OuDiaSecond files from their bytes.
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::oudia {

// The file's text as UTF-8, its encoding detected from its bytes (UTF-8 is checked by
// unicode::validUtf8Prefix; UTF-8 bytes are given back in place, without a copy):
// - bytes that begin with the UTF-8 byte-order mark are UTF-8 (the mark is dropped);
// - other bytes that are valid UTF-8 and hold a byte above 0x7F are UTF-8 (a file whose mark was
//   lost, or one re-encoded from Shift_JIS);
// - any others are Shift_JIS, read as CP932; the backslash that the diagram editors write after
//   a two-byte character whose second byte is 0x5C (十 is 8F 5C, and 十村 is saved as 8F 5C 5C 91
//   BA) is dropped first, so the text holds the plain name.
// Bytes that cannot be read throw kestrune::Error (kind input) naming the encoding and the
// byte position of the first bad byte, counted from 1 at the first byte of the file (a
// byte-order mark counts): 「UTF-8 として読めないバイト列です (52 バイト目)」. Bytes that are neither
// UTF-8 nor CP932 name both.
std::string decodeOudBytes(std::string bytes);

// The first byte of a two-byte Shift_JIS (CP932) character.
bool isShiftJisLead(unsigned char c);

// The diagram editors write one extra backslash after every two-byte Shift_JIS character whose
// second byte is 0x5C (十 表 能 予 ソ ― ...), and read it as an escape. `addEditorBackslashes`
// writes it into Shift_JIS bytes; `dropEditorBackslashes` removes one backslash directly after
// each such character, where there is one.
std::string addEditorBackslashes(std::string_view shiftJis);
std::string dropEditorBackslashes(std::string_view shiftJis);

// Reads a file (CR LF or LF line breaks) into a tree. Throws kestrune::Error (kind file) when
// the file cannot be read.
std::unique_ptr<OuDia> readOudFile(const std::string& path);
// The same, read as `reading` says, which learns what the reading found (oud_text.h).
std::unique_ptr<OuDia> readOudFile(const std::string& path, OudReading& reading);

}  // namespace kestrune::oudia
