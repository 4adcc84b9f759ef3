#include "oudia/oud_text.h"

#include "common/error.h"
#include "text/lines.h"
#include "text/unicode.h"

#include <algorithm>

namespace kestrune::oudia {
namespace {

// "OuDiaSecond.1.09" for version 2, "OuDia.1.02" for any other version.
std::string_view fileTypeFor(int version) { return version == 2 ? "OuDiaSecond.1.09" : "OuDia.1.02"; }

// A text value with each line break (CR LF, LF or CR) written as backslash and "n", so that the
// value keeps to its own line.
void appendText(std::string& out, std::string_view text) {
  lines::Reader reader(text);
  std::string_view line;
  reader.next(line);
  out += line;
  while (reader.next(line)) {
    out += "\\n";
    out += line;
  }
}

std::optional<boost::json::object> readMap(std::string_view value);

void appendValue(std::string& out, const std::string& key, const AttrValue& value, int version) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    appendText(out, *s);
  } else if (const auto* m = std::get_if<MapValue>(&value)) {
    if (m->readText) {
      // Unchanged since it was read: the text as read (its spacing and repeated keys included).
      std::optional<boost::json::object> asRead = readMap(*m->readText);
      if (asRead && *asRead == m->entries) {
        appendText(out, *m->readText);
        return;
      }
    }
    bool first = true;
    for (const auto& [k, v] : m->entries) {
      if (!v.is_string())
        throw Error(ErrorKind::input, "マップ値の値は文字列のみです: " + key + " の " + std::string(k));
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

// Writes every line followed by `eol`; the caller drops the final one. Only the node the writing
// starts from may leave out its own lines.
void writeNode(std::string& out, const OudBox& node, int version, FileTypeLine fileType, std::string_view eol,
               bool top) {
  bool ownLines = !(top && node.omitsOwnLines());
  if (ownLines) {
    out += node.type();
    out += '.';
    out += eol;
  }
  const auto& children = node.children();
  size_t written = 0;  // children written so far
  for (const auto& a : node.attributes()) {
    while (written < std::min(a.afterChildren, children.size()))
      writeNode(out, *children[written++], version, fileType, eol, false);
    if (a.key == "FileType" && fileType == FileTypeLine::version) {
      out += "FileType=";
      out += fileTypeFor(version);
      out += eol;
      continue;
    }
    for (const auto& v : a.values) {
      out += a.key;
      out += '=';
      appendValue(out, a.key, v, version);
      out += eol;
    }
  }
  while (written < children.size()) writeNode(out, *children[written++], version, fileType, eol, false);
  if (ownLines) {
    out += '.';
    out += eol;
  }
}

size_t sizeEstimate(const OudBox& node) {
  size_t size = 2 * (node.type().size() + 4);
  for (const auto& a : node.attributes())
    for (const auto& v : a.values) {
      size += a.key.size() + 3;
      if (const auto* s = std::get_if<std::string>(&v)) {
        size += s->size();
      } else if (const auto* m = std::get_if<MapValue>(&v)) {
        for (const auto& [k, e] : m->entries) size += k.size() + 2 + (e.is_string() ? e.get_string().size() : 0);
      } else if (const auto& p = std::get<ValuePtr>(v)) {
        size += p->textSizeEstimate();
      }
    }
  for (const auto& child : node.children()) size += sizeEstimate(*child);
  return size;
}

// The entries of a map value ("k=v;k=v"): each ";"-part gives the key before its first "=" and
// the text up to the next "=" (both trimmed); a later part with the same key replaces the earlier
// value. None when a part has no "=" (the value cannot be a map).
std::optional<boost::json::object> readMap(std::string_view value) {
  if (value.find('=') == std::string_view::npos) return std::nullopt;
  boost::json::object entries;
  size_t start = 0;
  while (true) {
    size_t semi = value.find(';', start);
    std::string_view part = value.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    size_t next = part.find('=', eq + 1);
    std::string_view v = part.substr(eq + 1, next == std::string_view::npos ? std::string_view::npos : next - eq - 1);
    entries[unicode::strip(part.substr(0, eq))] = unicode::strip(v);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return entries;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The value of an attribute line. Only the font keys hold property lists
// ("PointTextHeight=9;Facename=..."), so only they become map values, and only when every part
// names a key; any other value, "=" or not (a comment such as "====まえがき===="), is its text.
AttrInput readValue(std::string_view key, std::string_view value) {
  if (endsWith(key, "Font")) {
    if (std::optional<boost::json::object> entries = readMap(value))
      return AttrInput(MapValue(std::move(*entries), std::string(value)));
  }
  return AttrInput(std::string(value));
}

}  // namespace

int formatVersionOf(const OudBox& root) {
  std::optional<AttrValue> fileType = root.getAttr("FileType");
  const std::string* text = fileType ? std::get_if<std::string>(&*fileType) : nullptr;
  return text && text->rfind("OuDiaSecond", 0) == 0 ? 2 : 1;
}

std::vector<std::string> toOudLine(const OudBox& node, int version) {
  std::string text;
  writeNode(text, node, version, FileTypeLine::version, "\n", true);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    lines.emplace_back(text, start, lf - start);
    start = lf + 1;
  }
  return lines;
}

std::string toOud(const OudBox& root, int version, FileTypeLine fileType) {
  std::string text;
  text.reserve(1 << 16);
  appendOud(text, root, version, "\n", fileType);
  return text;
}

void appendOud(std::string& out, const OudBox& root, int version, std::string_view lineEnd, FileTypeLine fileType) {
  const size_t start = out.size();
  writeNode(out, root, version, fileType, lineEnd, true);
  if (out.size() > start) out.resize(out.size() - lineEnd.size());
}

size_t oudSizeEstimate(const OudBox& root) { return sizeEstimate(root); }

std::shared_ptr<OudBox> fromOud(std::string_view text) {
  OudReading reading;
  return fromOud(text, reading);
}

std::shared_ptr<OudBox> fromOud(std::string_view text, OudReading& reading) {
  std::shared_ptr<OudBox> root = OudData("OuDia");
  std::vector<OudBox*> path{root.get()};  // the current node is path.back(); the tree owns them
  size_t lineNumber = 0;
  // Any control or separator character other than the line breaks is part of the text of its line.
  lines::Reader reader(text);
  for (std::string_view read; reader.next(read);) {
    std::string line = unicode::strip(read);
    ++lineNumber;

    if (line.empty()) continue;
    if (line == ".") {
      // A close line at the root (more closes than opens) is dropped: the root stays current.
      if (path.size() > 1) path.pop_back();
      continue;
    }
    try {
      if (size_t eq = line.find('='); eq != std::string::npos) {
        // Attribute line, also when the value ends with "." (a name or note ending in a full stop).
        std::string_view key = std::string_view(line).substr(0, eq);
        std::string_view value = std::string_view(line).substr(eq + 1);
        std::string whole;
        if (reading.keepValueEnds) {
          // The value runs to the end of the line as read: only the line's start is trimmed.
          whole = read;
          whole.erase(0, whole.find(line));
          value = std::string_view(whole).substr(eq + 1);
        }
        path.back()->appendReadAttr(std::string(key), readValue(key, value));
        continue;
      }
    } catch (const Error& e) {
      throw Error(e.kind(), std::to_string(lineNumber) + " 行目: " + e.what());
    }
    if (line.back() == '.') {
      if (path.size() > kMaxReadDepth)
        throw Error(ErrorKind::input, std::to_string(lineNumber) + " 行目: ノードの入れ子が深すぎます (" +
                                          std::to_string(kMaxReadDepth) + " 段まで)");
      std::shared_ptr<OudBox> node = OudData(line.substr(0, line.size() - 1));
      path.back()->appendChild(node);
      path.push_back(node.get());
    }
    // Any other line is ignored.
  }
  // Text that ends with nodes still open gives the whole tree all the same; the reader is told.
  reading.lines = lineNumber;
  reading.unclosed.clear();
  for (size_t i = 1; i < path.size(); ++i) reading.unclosed.push_back(path[i]->type());
  return root;
}

}  // namespace kestrune::oudia
