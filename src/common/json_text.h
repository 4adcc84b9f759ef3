#pragma once
// JSON text in the layouts the program writes: the record layout (one tab per level), the
// display layout (two spaces per level) and the compact one-line form with ", " and ": ".
#include <boost/json.hpp>

#include <string>

namespace kestrune::json {

struct Style {
  // Indentation unit per nesting level; empty means the one-line form ("[1, 2]", "{\"a\": 1}").
  std::string indent;
  // Write every character outside ASCII as \uXXXX (lower-case hex, surrogate pairs above U+FFFF).
  bool asciiOnly = false;
};

// Members are written in map order; empty containers as [] and {}; line breaks are LF, with none
// after the last line. Numbers: whole numbers in decimal, fractions in the shortest form that
// reads back the same ("1.5", "1.0", "1e+16"). Only the quotation mark, the backslash and control
// characters are escaped unless `asciiOnly` is set.
std::string write(const boost::json::value& v, const Style& style);

inline std::string writeRecord(const boost::json::value& v) { return write(v, {"\t", false}); }
inline std::string writeOneLine(const boost::json::value& v, bool asciiOnly) { return write(v, {"", asciiOnly}); }

// The deepest nesting of lists and maps that a JSON text may have; deeper text is refused.
inline constexpr std::size_t maxDepth = 10000;

// Appends one text as a quoted JSON string, and one fraction, in the forms write() gives them.
void appendString(std::string& out, std::string_view s, bool asciiOnly = false);
void appendDouble(std::string& out, double d);

// Parses JSON text into values that allocate from `storage` (the default memory resource when it
// is empty); throws kestrune::Error (kind ValueError) with the position on failure.
boost::json::value parse(std::string_view text, boost::json::storage_ptr storage = {});

}  // namespace kestrune::json
