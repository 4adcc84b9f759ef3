#pragma once
// The OuDia / OuDiaSecond text form of a document tree: writing (toOudLine, toOud) and reading
// (fromOud). Text only; the file encoding is the caller's.
#include "oudia/oud_box.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::oudia {

inline constexpr std::string_view WAVE_DASH_FOR_UTF_8 = "\xEF\xBD\x9E";  // U+FF5E
inline constexpr std::string_view WAVE_DASH_FOR_S_JIS = "\xE3\x80\x9C";  // U+301C
inline constexpr std::string_view BOM_FOR_UTF8 = "\xEF\xBB\xBF";         // U+FEFF

// "OuDiaSecond.1.09" for version 2, "OuDia.1.02" for any other version.
std::string_view fileTypeFor(int version);

// The node's lines: open line, attribute lines, the children's lines, close line. An OuDia node
// leaves out its own open and close lines. Line breaks inside a text value are written as the
// two characters "\n"; a "FileType" key is written once, as the version string.
std::vector<std::string> toOudLine(const OudBox& node, int version = 1);
// The lines joined by LF, with no line break after the last line.
std::string toOud(const OudBox& root, int version = 1);

// A new tree rooted at an OuDia node read from OuDia or OuDiaSecond text. Throws
// kestrune::Error where a train node's station-time text cannot be read.
std::shared_ptr<OudBox> fromOud(std::string_view text);

}  // namespace kestrune::oudia
