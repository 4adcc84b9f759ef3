#pragma once
// JSON text in the layouts the program writes: the record layout (one tab per level), the
// display layout (two spaces per level) and the compact one-line form with ", " and ": ".
#include "common/error.h"

#include <boost/json.hpp>

#include <string>

namespace kestrune::json {

struct Style {
  // Indentation unit per nesting level; empty means the one-line form ("[1, 2]", "{\"a\": 1}").
  std::string indent;
  // Write every character outside ASCII as \uXXXX (lower-case hex, surrogate pairs above U+FFFF).
  bool asciiOnly = false;
  // The one-line form without blanks ("[1,2]", "{\"a\":1}").
  bool compact = false;
};

// Members are written in map order; empty containers as [] and {}; line breaks are LF, with none
// after the last line. Numbers: whole numbers in decimal, fractions in the shortest form that
// reads back the same ("1.5", "1.0", "1e+16"). Only the quotation mark, the backslash and control
// characters are escaped unless `asciiOnly` is set.
std::string write(const boost::json::value& v, const Style& style);

inline std::string writeRecord(const boost::json::value& v) { return write(v, {"\t", false}); }
inline std::string writeOneLine(const boost::json::value& v, bool asciiOnly) { return write(v, {"", asciiOnly}); }

// The deepest nesting of lists and maps that parse accepts. Records, open-data answers and settings
// are a handful of levels deep; the bound keeps every reader of a value (which may recurse) safe.
inline constexpr int kMaxDepth = 100;

// Appends one text as a quoted JSON string, and one fraction, in the forms write() gives them.
void appendString(std::string& out, std::string_view s, bool asciiOnly = false);
void appendDouble(std::string& out, double d);

// The failure of text that cannot be read as JSON: its syntax, its nesting, its size (kind input).
// A reader of records tells it apart by its type from a record of the wrong shape.
class ReadFailure : public Error {
 public:
  explicit ReadFailure(const std::string& message) : Error(ErrorKind::input, message) {}
};

// Throws the ReadFailure that parse throws when reading `text` failed with `ec` after `used`
// bytes (for readers of JSON text that parse it themselves).
[[noreturn]] void throwReadFailure(std::string_view text, std::size_t used, boost::system::error_code ec);

// Parses JSON text into values that allocate from `storage` (the default memory resource when it
// is empty); throws kestrune::Error (kind input) on failure, and on nesting deeper than
// kMaxDepth with the line and column where it went past.
boost::json::value parse(std::string_view text, boost::json::storage_ptr storage = {});

// A value as a message quotes it: its one-line form, shortened as unicode::shownValue does.
std::string shownValue(const boost::json::value& v);

}  // namespace kestrune::json
