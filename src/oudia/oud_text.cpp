#include "oudia/oud_text.h"

#include "common/error.h"
#include "common/parallel.h"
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

void appendValue(std::string& out, const std::string& key, const Value& value, int version) {
  if (value.isText()) {
    appendText(out, value.text());
  } else if (const MapValue* m = value.map()) {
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
  } else if (const ValueObject* p = value.object()) {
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

void writeNode(std::string& out, const OudBox& node, int version, FileTypeLine fileType, std::string_view eol, bool top,
               bool sideBySide);

// Children [from, to) of a node, in order. A long run of them (a dia's trains) is written in
// pieces side by side, a few pieces at a time, each into a text of its own that is then appended:
// the same bytes as one by one, with at most one round of pieces held besides `out`. The pieces
// write their own children one by one.
void writeChildren(std::string& out, const std::vector<std::unique_ptr<OudBox>>& children, size_t from, size_t to,
                   int version, FileTypeLine fileType, std::string_view eol, bool sideBySide) {
  constexpr size_t kPiece = 128;  // children of one piece
  constexpr size_t kPieces = 4;   // pieces of one round
  if (!sideBySide || to - from < 2 * kPiece) {
    for (size_t i = from; i < to; ++i) writeNode(out, *children[i], version, fileType, eol, false, sideBySide);
    return;
  }
  std::vector<std::string> texts(kPieces);
  for (size_t round = from; round < to; round += kPiece * kPieces) {
    const size_t pieces = std::min(kPieces, (to - round + kPiece - 1) / kPiece);
    parallel::forEach(pieces, [&](size_t p) {
      texts[p].clear();
      const size_t end = std::min(to, round + (p + 1) * kPiece);
      for (size_t i = round + p * kPiece; i < end; ++i)
        writeNode(texts[p], *children[i], version, fileType, eol, false, false);
    });
    for (size_t p = 0; p < pieces; ++p) out += texts[p];
  }
}

// Writes every line followed by `eol`; the caller drops the final one. Only the node the writing
// starts from may leave out its own lines.
void writeNode(std::string& out, const OudBox& node, int version, FileTypeLine fileType, std::string_view eol, bool top,
               bool sideBySide) {
  bool ownLines = !(top && node.omitsOwnLines());
  if (ownLines) {
    out += node.type();
    out += '.';
    out += eol;
  }
  const auto& children = node.children();
  size_t written = 0;  // children written so far
  for (const auto& a : node.attributes()) {
    if (const size_t upTo = std::min(a.afterChildren, children.size()); written < upTo) {
      writeChildren(out, children, written, upTo, version, fileType, eol, sideBySide);
      written = upTo;
    }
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
  writeChildren(out, children, written, children.size(), version, fileType, eol, sideBySide);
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
      if (v.isText()) {
        size += v.text().size();
      } else if (const MapValue* m = v.map()) {
        for (const auto& [k, e] : m->entries) size += k.size() + 2 + (e.is_string() ? e.get_string().size() : 0);
      } else if (const ValueObject* p = v.object()) {
        size += p->textSizeEstimate();
      }
    }
  for (const auto& child : node.children()) size += sizeEstimate(*child);
  return size;
}

}  // namespace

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
    entries[unicode::stripView(part.substr(0, eq))] = unicode::stripView(v);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return entries;
}

int formatVersionOf(const OudBox& root) { return root.text("FileType").starts_with("OuDiaSecond") ? 2 : 1; }

std::vector<std::string> toOudLine(const OudBox& node, int version) {
  std::string text;
  writeNode(text, node, version, FileTypeLine::version, "\n", true, false);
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
  writeNode(out, root, version, fileType, lineEnd, true, true);
  if (out.size() > start) out.resize(out.size() - lineEnd.size());
}

size_t oudSizeEstimate(const OudBox& root) { return sizeEstimate(root); }

std::unique_ptr<OuDia> fromOud(std::string text) {
  OudReading reading;
  return fromOud(std::move(text), reading);
}

std::unique_ptr<OuDia> fromOud(std::string text, OudReading& reading) {
  auto root = std::make_unique<OuDia>(std::move(text));
  std::vector<OudBox*> path{root.get()};  // the current node is path.back(); the tree owns them
  size_t lineNumber = 0;
  // Any control or separator character other than the line breaks is part of the text of its line.
  lines::Reader reader(root->fileText());
  for (std::string_view read; reader.next(read);) {
    const std::string_view line = unicode::stripView(read);
    ++lineNumber;

    if (line.empty()) continue;
    if (line == ".") {
      // A close line at the root (more closes than opens) is dropped: the root stays current.
      if (path.size() > 1) {
        path.back()->endReading();
        path.pop_back();
      }
      continue;
    }
    if (size_t eq = line.find('='); eq != std::string_view::npos) {
      // Attribute line, also when the value ends with "." (a name or note ending in a full stop).
      // Kept as read: the value runs to the end of the line as read (only the line's start is
      // trimmed).
      const std::string_view value = reading.keepValueEnds
                                         ? read.substr(static_cast<size_t>(line.data() - read.data()) + eq + 1)
                                         : line.substr(eq + 1);
      try {
        path.back()->appendReadAttr(line.substr(0, eq), Value::view(value));
      } catch (const Error& e) {
        throw Error(e.kind(), std::to_string(lineNumber) + " 行目: " + e.what());
      }
      continue;
    }
    if (line.back() == '.') {
      if (path.size() > kMaxReadDepth)
        throw Error(ErrorKind::input, std::to_string(lineNumber) + " 行目: ノードの入れ子が深すぎます (" +
                                          std::to_string(kMaxReadDepth) + " 段まで)");
      path.push_back(&path.back()->appendChild(makeNode(std::string(line.substr(0, line.size() - 1)))));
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
