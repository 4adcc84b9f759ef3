#pragma once
// Output files: the encodings of the three outputs, the file name of a conversion and the
// exclusive creation of a fresh file.
#include <boost/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace kestrune::shell {

// `prefix` (as it is) followed by the text with each LF as CR LF; an LF that already follows a CR
// is left alone, so no line break doubles.
std::string toCrLf(std::string_view text, std::string_view prefix = {});

// OuDia text (UTF-8, LF) to Shift_JIS in its JIS X 0208 form: every U+FF5E first becomes U+301C,
// and every two-byte character whose second byte is 0x5C is followed by the diagram editors'
// extra backslash (oudia::addEditorBackslashes), in every value.
// Any other character without a code throws kestrune::Error (kind input) naming the
// character, its code point and where it stands, and suggesting the OuDiaSecond output.
std::string encodeOudiaText(std::string_view text);

// The base file name (without number and extension): the source name, the header's `name`, then
// "_<created>改正", "_<version>作成", "_<inputDate>作成" for the keys present. Every part taken
// from the header has U+301C replaced by U+FF5E and every character that cannot stand in a
// Windows file name (\ / : * ? " < > | and control characters) replaced by "_"; a value that is
// not a text is written as its JSON text first. A header without `name` throws (kind input).
std::string baseFileName(const std::string& source, const boost::json::object& header);

// The full path in `dir` of base name + "." + extension, or of base name + " (N)." + extension
// with the first N from 1 whose file does not exist yet.
std::string createFilePath(const std::string& dir, const std::string& source, const boost::json::object& header,
                           const std::string& extension);

// Writes `bytes` into a new file named as createFilePath would and returns its full path. The
// file is whole or absent: the bytes go to "<name>.part" beside it (a name that never ends in
// the extension), flushed to the disk, which then takes the name without replacing anything (a
// name that appears meanwhile moves on to the next number). A file that fails while being
// written is removed. `beforeMove` (for tests) runs between the write and the move. Throws
// kestrune::Error (kind file), also for a name or a folder path too long for the system.
std::string writeNewFile(const std::string& dir, const std::string& source, const boost::json::object& header,
                         const std::string& extension, std::string_view bytes,
                         const std::function<void()>& beforeMove = {});

}  // namespace kestrune::shell
