#include "oudia/oud_text.h"

#include "common/error.h"
#include "common/unicode.h"

namespace kestrune::oudia {
namespace {

// A text value with each line break (CR LF, LF or CR) written as backslash and "n", so that the
// value keeps to its own line.
void appendText(std::string& out, std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

void appendValue(std::string& out, const std::string& key, const AttrValue& value, int version) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    appendText(out, *s);
  } else if (const auto* m = std::get_if<MapValue>(&value)) {
    bool first = true;
    for (const auto& [k, v] : m->entries) {
      if (!v.is_string()) throw Error(kind::type, "マップ値の値は文字列のみです: " + key + " の " + std::string(k));
      if (!first) out += ';';
      first = false;
      appendText(out, std::string_view(k.data(), k.size()));
      out += '=';
      appendText(out, std::string_view(v.get_string().data(), v.get_string().size()));
    }
  } else if (const auto& p = std::get<ValuePtr>(value)) {
    size_t mark = out.size();
    p->appendOudValue(out, version);
    // Texts held inside a value object (operation texts, platform texts) get the same care.
    if (out.find_first_of("\r\n", mark) != std::string::npos) {
      std::string raw = out.substr(mark);
      out.resize(mark);
      appendText(out, raw);
    }
  }
}

// Writes every line followed by LF; the caller drops the final LF.
void writeNode(std::string& out, const OudBox& node, int version) {
  bool ownLines = !node.omitsOwnLines();
  if (ownLines) {
    out += node.type();
    out += ".\n";
  }
  for (const auto& a : node.attributes()) {
    if (a.key == "FileType") {
      out += "FileType=";
      out += fileTypeFor(version);
      out += '\n';
      continue;
    }
    for (const auto& v : a.values) {
      out += a.key;
      out += '=';
      appendValue(out, a.key, v, version);
      out += '\n';
    }
  }
  for (const auto& child : node.children()) writeNode(out, *child, version);
  if (ownLines) out += ".\n";
}

// Length of the line break at `i`, or 0: LF, CR LF, CR, VT, FF, U+001C-U+001E, U+0085, U+2028,
// U+2029.
size_t lineBreakAt(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  switch (c) {
    case '\n': case '\v': case '\f': case 0x1C: case 0x1D: case 0x1E: return 1;
    case '\r': return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    case 0xC2: return (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) ? 2 : 0;
    case 0xE2:
      return (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
              (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
                 ? 3
                 : 0;
    default: return 0;
  }
}

// The value of an attribute line: a map value when it holds "=" and every ";"-part names a key;
// otherwise the text itself (a part without "=" cannot be split, so the text is kept whole).
AttrInput readValue(std::string_view value) {
  if (value.find('=') == std::string_view::npos) return AttrInput(std::string(value));
  boost::json::object entries;
  size_t start = 0;
  while (true) {
    size_t semi = value.find(';', start);
    std::string_view part = value.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) return AttrInput(std::string(value));
    size_t next = part.find('=', eq + 1);
    std::string_view v = part.substr(eq + 1, next == std::string_view::npos ? std::string_view::npos : next - eq - 1);
    entries[unicode::strip(part.substr(0, eq))] = unicode::strip(v);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return AttrInput(MapValue(std::move(entries)));
}

}  // namespace

std::string_view fileTypeFor(int version) { return version == 2 ? "OuDiaSecond.1.09" : "OuDia.1.02"; }

std::vector<std::string> toOudLine(const OudBox& node, int version) {
  std::string text;
  writeNode(text, node, version);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    lines.emplace_back(text, start, lf - start);
    start = lf + 1;
  }
  return lines;
}

std::string toOud(const OudBox& root, int version) {
  std::string text;
  text.reserve(1 << 16);
  writeNode(text, root, version);
  if (!text.empty()) text.pop_back();
  return text;
}

std::shared_ptr<OudBox> fromOud(std::string_view text) {
  std::shared_ptr<OudBox> root = OudData("OuDia");
  std::vector<std::shared_ptr<OudBox>> path{root};  // the current node is path.back()
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = pos, brk = 0;
    while (end < text.size() && (brk = lineBreakAt(text, end)) == 0) ++end;
    std::string line = unicode::strip(text.substr(pos, end - pos));
    pos = end + (end < text.size() ? brk : 1);

    if (line.empty()) continue;
    if (line == ".") {
      // A close line at the root (more closes than opens) is dropped: the root stays current.
      if (path.size() > 1) path.pop_back();
      continue;
    }
    if (size_t eq = line.find('='); eq != std::string::npos) {
      // Attribute line, also when the value ends with "." (a name or note ending in a full stop).
      path.back()->appendReadAttr(line.substr(0, eq), readValue(std::string_view(line).substr(eq + 1)));
      continue;
    }
    if (line.back() == '.') {
      std::shared_ptr<OudBox> node = OudData(line.substr(0, line.size() - 1));
      path.back()->appendChild(node);
      path.push_back(node);
    }
    // Any other line is ignored.
  }
  // Text that ends with nodes still open gives the whole tree all the same.
  return root;
}

}  // namespace kestrune::oudia
