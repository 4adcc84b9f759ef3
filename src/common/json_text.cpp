/*
 * Writes JSON values as text and parses text back into values. Writing is one recursive walk that
 * appends to a single string, with helpers for strings and doubles; the style decides between one
 * line and indented lines, and whether characters beyond ASCII are escaped. Parsing goes through
 * Boost.JSON, and a failure becomes an Error whose message gives the line, the character and the
 * cause.
 */
#include "common/json_text.h"

#include "common/error.h"
#include "common/unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace kestrune::json {
namespace {

// Goes byte by byte. Without `asciiOnly`, bytes from 0x80 up are copied unchanged and not checked,
// so ill-formed UTF-8 passes through; with it, each character is decoded and escaped.
void writeString(std::string& out, std::string_view s, bool asciiOnly) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 0x20 || (asciiOnly && c == 0x7f)) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
    } else if (c < 0x80 || !asciiOnly) {
      out += static_cast<char>(c);
    } else {
      // An ill-formed sequence is written as U+FFFD.
      const unicode::Decoded d = unicode::decodeOne(s, i);
      // The loop's own step covers the last byte: a three-byte character at 5 moves `i` to 7, then
      // to 8.
      i += d.length - 1;
      uint32_t cp = d.cp;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        fmt::format_to(std::back_inserter(out), "\\u{:04x}\\u{:04x}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
      } else {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", cp);
      }
    }
  }
  out += '"';
}

// NaN and the infinities are written as bare words, which strict JSON readers refuse.
void writeDouble(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  // Shortest round-trip digits, laid out as a repr of a float would be: plain notation for
  // exponents from -4 to 15, scientific otherwise; a plain whole value gets ".0".
  char buf[64];
  // The scientific form gives the digits and the exponent apart: 1500 comes as "1.5e+03", hence
  // digits "15" and exponent 3.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp = std::stoi(sci.substr(epos + 1));
  bool neg = !mant.empty() && mant[0] == '-';
  if (neg) mant.erase(0, 1);
  std::string digits;
  for (char ch : mant)
    if (ch != '.') digits += ch;
  std::string res;
  if (exp >= -4 && exp < 16) {
    if (exp >= 0) {
      // All digits stand before the point, so zeros fill the rest: "15" with exponent 3 becomes
      // "1500.0".
      if (static_cast<int>(digits.size()) <= exp + 1) {
        res = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
      } else {
        // The point falls inside the digits: "125" with exponent 1 becomes "12.5".
        res = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
      }
    } else {
      // Exponent -3 puts two zeros after the point: "125" becomes "0.00125".
      res = "0." + std::string(-exp - 1, '0') + digits;
    }
  } else {
    res = digits.substr(0, 1);
    if (digits.size() > 1) res += "." + digits.substr(1);
    // The exponent has a sign and at least two digits, as in "1e+16" or "1.5e-07".
    fmt::format_to(std::back_inserter(res), "e{}{:02d}", exp < 0 ? '-' : '+', std::abs(exp));
  }
  // The sign was taken from the text and not from a comparison with zero, so negative zero keeps
  // it: "-0.0".
  if (neg) out += '-';
  out += res;
}

// `level` is the depth of the value itself: its members go one level deeper, and its closing
// bracket returns to `level`. Each nesting level costs one recursive call.
void writeValue(std::string& out, const boost::json::value& v, const Style& st, int level) {
  auto newline = [&](int lv) {
    out += '\n';
    for (int k = 0; k < lv; ++k) out += st.indent;
  };
  const bool pretty = !st.indent.empty();
  switch (v.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::double_: writeDouble(out, v.get_double()); break;
    case boost::json::kind::string: writeString(out, v.get_string(), st.asciiOnly); break;
    case boost::json::kind::array: {
      const auto& a = v.get_array();
      if (a.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        // When indented, the line break follows the comma directly, so no line ends in a blank; on
        // one line the result reads {"a": [1, 2]}.
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(level + 1);
        writeValue(out, e, st, level + 1);
      }
      if (pretty) newline(level);
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      const auto& o = v.get_object();
      if (o.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& m : o) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(level + 1);
        writeString(out, m.key(), st.asciiOnly);
        out += ": ";
        writeValue(out, m.value(), st, level + 1);
      }
      if (pretty) newline(level);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string write(const boost::json::value& v, const Style& style) {
  std::string out;
  writeValue(out, v, style, 0);
  return out;
}

namespace {

// A parse error in words.
std::string errorText(const boost::system::error_code& ec) {
  namespace e = boost::json;
  if (ec == e::error::incomplete) return "途中で終わっています";
  if (ec == e::error::extra_data) return "JSON の後に余分な文字があります";
  if (ec == e::error::too_deep) return "入れ子が深すぎます";
  if (ec == e::error::syntax) return "書き方に誤りがあります";
  return "形が正しくありません";
}

// Where a parse stopped: "3 行 15 文字目" (both counted from 1, characters of UTF-8 text).
std::string placeText(std::string_view text, size_t at) {
  // Keeps the substr() below within the text.
  at = std::min(at, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return std::to_string(line) + " 行 " + std::to_string(unicode::length(text.substr(lineStart, at - lineStart)) + 1) +
         " 文字目";
}

}  // namespace

boost::json::value parse(std::string_view text, boost::json::storage_ptr storage) {
  boost::system::error_code ec;
  boost::json::parse_options opt;
  // Boost.JSON's own limit is 32 levels, too few for deeply nested input.
  opt.max_depth = 10000;
  // As boost::json::parse does it, with the place of a failure kept: the parser's own state on the
  // stack, the value in `storage` (a record's arena).
  unsigned char temp[BOOST_JSON_STACK_BUFFER_SIZE];
  boost::json::parser parser(boost::json::storage_ptr(), opt, temp);
  // Has to come before write(), as it chooses the memory the value is built in. A resource that
  // `storage` does not own must outlive the returned value.
  parser.reset(std::move(storage));
  const size_t used = parser.write(text.data(), text.size(), ec);
  if (!ec) return parser.release();
  std::string message = "JSON として読めません (" + placeText(text, used) + "、" + errorText(ec) + ")";
  // Text that is not UTF-8 (a file saved as Shift_JIS) fails as a syntax error somewhere.
  if (!unicode::isValidUtf8(text)) message += "。UTF-8 ではない文字があります: UTF-8 で保存し直してください";
  throw Error(ErrorKind::value, message);
}

}  // namespace kestrune::json
