#pragma once
// Reading OuDia / OuDiaSecond files from their bytes.
#include "oudia/oud_box.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrune::oudia {

// The file's text as UTF-8: bytes that begin with the UTF-8 byte-order mark are UTF-8 (the mark
// is dropped), any others Shift_JIS read as CP932. Throws kestrune::Error (UnicodeDecodeError)
// on bytes that cannot be read.
std::string decodeOudBytes(std::string_view bytes);

// Reads a file (CR LF or LF line breaks) into a tree. Throws kestrune::Error (kind OSError) when
// the file cannot be read.
std::shared_ptr<OudBox> readOudFile(const std::string& path);

}  // namespace kestrune::oudia
