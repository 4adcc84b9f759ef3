#include "text/json_text.h"

#include "common/error.h"
#include "text/unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <vector>

namespace kestrune::json {

void appendString(std::string& out, std::string_view s, bool asciiOnly) {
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

void appendDouble(std::string& out, double d) {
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
      const auto whole = static_cast<size_t>(exp) + 1;  // the digits before the point
      if (digits.size() <= whole) {
        res = digits + std::string(whole - digits.size(), '0') + ".0";
      } else {
        res = digits.substr(0, whole) + "." + digits.substr(whole);
      }
    } else {
      res = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    }
  } else {
    res = digits.substr(0, 1);
    if (digits.size() > 1) res += "." + digits.substr(1);
    fmt::format_to(std::back_inserter(res), "e{}{:02d}", exp < 0 ? '-' : '+', std::abs(exp));
  }
  if (neg) out += '-';
  out += res;
}

namespace {

void writeScalar(std::string& out, const boost::json::value& v, bool asciiOnly) {
  switch (v.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::double_: appendDouble(out, v.get_double()); break;
    case boost::json::kind::string: appendString(out, v.get_string(), asciiOnly); break;
    case boost::json::kind::array:
    case boost::json::kind::object: break;
  }
}

// A list or map being written: the next of its members and where they end.
struct Open {
  const boost::json::value* container;
  size_t next = 0;
};

// Written with a stack of its own rather than by recursion, so that the depth of a value never
// depends on the depth of the machine's stack.
void writeValue(std::string& out, const boost::json::value& root, const Style& st) {
  const bool pretty = !st.indent.empty();
  auto newline = [&](size_t lv) {
    out += '\n';
    for (size_t k = 0; k < lv; ++k) out += st.indent;
  };
  std::vector<Open> open;
  // Writes `v`, or its opening bracket when it is a non-empty container (then pushed).
  auto begin = [&](const boost::json::value& v) {
    if (v.is_array()) {
      if (v.get_array().empty()) {
        out += "[]";
      } else {
        out += '[';
        open.push_back({&v});
      }
    } else if (v.is_object()) {
      if (v.get_object().empty()) {
        out += "{}";
      } else {
        out += '{';
        open.push_back({&v});
      }
    } else {
      writeScalar(out, v, st.asciiOnly);
    }
  };
  begin(root);
  while (!open.empty()) {
    Open& top = open.back();
    const bool isArray = top.container->is_array();
    const size_t size = isArray ? top.container->get_array().size() : top.container->get_object().size();
    if (top.next == size) {
      open.pop_back();
      if (pretty) newline(open.size());
      out += isArray ? ']' : '}';
      continue;
    }
    if (top.next > 0) out += pretty || st.compact ? "," : ", ";
    if (pretty) newline(open.size());
    const size_t i = top.next++;
    if (isArray) {
      begin(top.container->get_array()[i]);  // may grow `open`: `top` is not used after this
    } else {
      const auto& member = *(top.container->get_object().begin() + static_cast<std::ptrdiff_t>(i));
      appendString(out, member.key(), st.asciiOnly);
      out += st.compact && !pretty ? ":" : ": ";
      begin(member.value());
    }
  }
}

}  // namespace

std::string write(const boost::json::value& v, const Style& style) {
  std::string out;
  writeValue(out, v, style);
  return out;
}

std::string shownValue(const boost::json::value& v) { return unicode::shownValue(writeOneLine(v, false)); }

namespace {

// A parse error in words.
std::string errorText(const boost::system::error_code& ec) {
  namespace e = boost::json;
  if (ec == e::error::incomplete) return "途中で終わっています";
  if (ec == e::error::extra_data) return "JSON の後に余分な文字があります";
  if (ec == e::error::syntax) return "書き方に誤りがあります";
  return "形が正しくありません";
}

// Where reading stopped: "3 行 15 列" (both counted from 1; the column in characters).
std::string placeText(std::string_view text, size_t at) {
  const std::string_view before = text.substr(0, std::min(at, text.size()));
  const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const size_t column = unicode::length(before.substr(lineStart)) + 1;
  return std::to_string(line) + " 行 " + std::to_string(column) + " 列";
}

}  // namespace

boost::json::value parse(std::string_view text, boost::json::storage_ptr storage) {
  boost::json::parse_options opt;
  opt.max_depth = kMaxDepth;
  // As boost::json::parse does it, with the place of a failure kept: the parser's own state on the
  // stack, the value in `storage` (a record's arena).
  unsigned char temp[BOOST_JSON_STACK_BUFFER_SIZE];
  boost::json::parser parser(boost::json::storage_ptr(), opt, temp);
  parser.reset(std::move(storage));
  boost::system::error_code ec;
  const size_t used = parser.write(text.data(), text.size(), ec);
  if (!ec) return parser.release();
  throwReadFailure(text, used, ec);
}

void throwReadFailure(std::string_view text, size_t used, boost::system::error_code ec) {
  if (ec == boost::json::error::too_deep)
    throw ReadFailure("JSON の入れ子が深すぎます (上限 " + std::to_string(kMaxDepth) +
                      " 段): " + placeText(text, used));
  std::string message = "JSON として読めません (" + placeText(text, used) + "、" + errorText(ec) + ")";
  // Text that is not UTF-8 (a file saved as Shift_JIS) fails as a syntax error somewhere.
  if (!unicode::isValidUtf8(text)) message += "。UTF-8 ではない文字があります: UTF-8 で保存し直してください";
  throw ReadFailure(message);
}

}  // namespace kestrune::json
