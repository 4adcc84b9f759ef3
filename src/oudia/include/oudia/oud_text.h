#pragma once
// The OuDia / OuDiaSecond text form of a document tree: writing (toOudLine, toOud) and reading
// (fromOud). Text only; the file encoding is the caller's.
#include "oudia/oud_box.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::oudia {

inline constexpr std::string_view WAVE_DASH_FOR_UTF_8 = "\xEF\xBD\x9E";  // U+FF5E
inline constexpr std::string_view WAVE_DASH_FOR_S_JIS = "\xE3\x80\x9C";  // U+301C
inline constexpr std::string_view BOM_FOR_UTF8 = "\xEF\xBB\xBF";         // U+FEFF

// The format version that a read document names in its first "FileType" value: 2 for an
// "OuDiaSecond..." file type, 1 for any other (or none).
int formatVersionOf(const OudBox& root);

// How a "FileType" key is written: as the version string of the writing call (the program's own
// documents), or with the values it holds, like any other key (a document written back as read).
enum class FileTypeLine { version, asStored };

// The node's lines: open line, attribute lines, the children's lines, close line. An OuDia node
// given here leaves out its own open and close lines (an "OuDia" node further down keeps them).
// Line breaks inside a text value are written as the two characters "\n"; a "FileType" key is
// written once, as the version string, unless `fileType` says otherwise.
std::vector<std::string> toOudLine(const OudBox& node, int version = 1);
// The lines joined by LF, with no line break after the last line.
std::string toOud(const OudBox& root, int version = 1, FileTypeLine fileType = FileTypeLine::version);
// Appends the text of toOud to `out` with every line break written as `lineEnd` (CR LF for a
// file: values never hold a line break of their own, so no other CR or LF appears).
void appendOud(std::string& out, const OudBox& root, int version, std::string_view lineEnd,
               FileTypeLine fileType = FileTypeLine::version);
// An estimate of the size of that text, CR LF line breaks included, a little above the text's own
// for common values: for reserving its buffer at once.
size_t oudSizeEstimate(const OudBox& root);

// The entries of a map value's text ("k=v;k=v"): each ";"-part gives the key before its first "="
// and the text up to the next "=" (both trimmed); a later part with the same key replaces the
// earlier value. None when a part has no "=" (the text is no map).
std::optional<boost::json::object> readMap(std::string_view text);

// The deepest nesting of nodes that the reader accepts. The editors write 5 levels or so; the
// recursive passes over a read tree (writing, the display text) take about 1 KB of stack per
// level, so 200 levels stay well inside a 1 MB stack.
inline constexpr size_t kMaxReadDepth = 200;

// A new tree rooted at an OuDia node read from OuDia or OuDiaSecond text, which the root keeps:
// every value read is a text, a view into it (valueForm says how a reader may take it). Lines end
// at CR LF, LF or CR. Throws kestrune::Error (kind input, naming the line) where a train node's
// station-time text cannot be read and where nodes nest deeper than kMaxReadDepth.
std::unique_ptr<OuDia> fromOud(std::string text);

// What a reading found beyond the tree, and how values are read.
struct OudReading {
  // Keep white space at the end of an attribute line as part of its value (a document written back
  // as read); by default both ends of every line are trimmed.
  bool keepValueEnds = false;
  // Filled in: the types of the nodes still open at the end of the text, outermost first (a file
  // cut short), and the number of the text's last line.
  std::vector<std::string> unclosed;
  size_t lines = 0;
};
std::unique_ptr<OuDia> fromOud(std::string text, OudReading& reading);

}  // namespace kestrune::oudia
