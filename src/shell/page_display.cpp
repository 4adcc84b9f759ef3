/*
 * Turns the program's reports into calls on the page, writing message and error arguments as text
 * in the style of a Python tuple repr. A report enters through one of the static handlers, which
 * either formats the whole argument list recursively or passes on the first value as JSON. Both
 * ways end in one helper that looks up the installed page functions anew for each report.
 */
#include "shell/page_display.h"

#include "common/json_text.h"
#include "common/unicode.h"
#include "shell/page_functions.h"

#include <fmt/format.h>

namespace kestrune::shell {
namespace {

void appendText(std::string& out, std::string_view text) {
  const bool hasSingle = text.find('\'') != std::string_view::npos;
  const bool hasDouble = text.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double one: it's becomes
  // "it's", while plain text gets single quotes.
  const char quote = hasSingle && !hasDouble ? '"' : '\'';
  out += quote;
  for (char32_t cp : unicode::decode(text)) {
    switch (cp) {
      // The continue moves on to the next code point; a break would reach the code below and
      // append the character a second time.
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      default: break;
    }
    // Reached for a quote only when the text holds both kinds: it's "x" becomes 'it\'s "x"'.
    if (cp == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (unicode::isPrintable(cp)) {
      unicode::append(out, cp);
    } else {
      const auto code = static_cast<unsigned>(cp);
      // The fixed, zero-padded width keeps following digits out of the escape: an unprintable 0x7
      // gives \x07.
      if (cp < 0x100)
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", code);
      else if (cp < 0x10000)
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", code);
      else
        fmt::format_to(std::back_inserter(out), "\\U{:08x}", code);
    }
  }
  out += quote;
}

void appendItem(std::string& out, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string: appendText(out, v.get_string()); break;
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::bool_: out += v.get_bool() ? "True" : "False"; break;
    case boost::json::kind::null: out += "None"; break;
    case boost::json::kind::double_: out += json::writeOneLine(v, false); break;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.get_array()) {
        if (!first) out += ", ";
        first = false;
        appendItem(out, e);
      }
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& m : v.get_object()) {
        if (!first) out += ", ";
        first = false;
        appendText(out, m.key());
        out += ": ";
        appendItem(out, m.value());
      }
      out += '}';
      break;
    }
  }
}

void callPage(std::string_view name, const boost::json::value& argument) {
  // With no page functions installed the report is dropped silently.
  if (auto f = pageFunctions()) f->call(name, argument);
}

}  // namespace

std::string argumentText(const Args& args) {
  std::string out = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    appendItem(out, args[i]);
  }
  // One argument gives ('a',){}, as a Python tuple does; none gives (){}.
  if (args.size() == 1) out += ',';
  out += "){}";
  return out;
}

void pageDisplay::message(const Args& args) { callPage("jsSetMessage", boost::json::string(argumentText(args))); }

void pageDisplay::error(const Args& args) {
  callPage("jsSetError", boost::json::string("error\xEF\xBC\x9A" + argumentText(args)));
}

void pageDisplay::fetched(const Args& args) {
  // The empty check must come first, since front() on an empty list is undefined.
  callPage("jsSetFetched", args.empty() ? boost::json::value(nullptr) : args.front());
}

void pageDisplay::setLength(const Args& args) {
  callPage("jsSetLength", args.empty() ? boost::json::value(nullptr) : args.front());
}

void rebindToPage(display& sourceSink) {
  sourceSink.setMessageFunction(&pageDisplay::message);
  sourceSink.setErrorFunction(&pageDisplay::error);
  sourceSink.setFetchedFunction(&pageDisplay::fetched);
  sourceSink.setLengthFunctionTo(&pageDisplay::setLength);
}

}  // namespace kestrune::shell
