#include "oudia/display_text.h"

#include "oudia/oud_text.h"
#include "text/json_text.h"

#include <optional>
#include <unordered_map>

namespace kestrune::oudia {
namespace {

const json::Style kStyle{"  ", false};
constexpr size_t kSpillAt = 1 << 16;

// The text being written, handed on to the stream whenever a piece of it is done and it has grown.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out) {}
  std::string& text() { return text_; }
  void spill() {
    if (text_.size() >= kSpillAt) flush();
  }
  void flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

// A line break and the indentation of `level` (two blanks a level, kStyle's indent).
void newline(std::string& out, size_t level) {
  out += '\n';
  out.append(2 * level, ' ');
}

// One pass from left to right folds each list of one line ("[", the element's line, "]") onto one
// line: "[" LF, blanks, an element without "," or LF, LF, blanks, "]" becomes "[element]". (A fold
// does not make its outer list foldable in turn.) Each byte is looked at a bounded number of times.
std::string folded(const std::string& text) {
  if (text.find("[\n") == std::string::npos) return text;
  auto blanksFrom = [&](size_t i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
  };
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t open = text.find("[\n"); open != std::string::npos; open = text.find("[\n", open + 1)) {
    size_t first = blanksFrom(open + 2);
    size_t lineEnd = text.find_first_of(",\n", first);
    if (lineEnd == std::string::npos || text[lineEnd] != '\n') continue;
    size_t close = blanksFrom(lineEnd + 1);
    if (close >= text.size() || text[close] != ']') continue;
    out.append(text, copied, open + 1 - copied);
    out.append(text, first, lineEnd - first);
    out += ']';
    copied = close + 1;
    open = close;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// Appends `raw` (JSON text written at level 0) at `level`: folded, and every line after the first
// indented for the level.
void appendAt(std::string& out, const std::string& raw, size_t level) {
  const std::string text = folded(raw);
  size_t from = 0;
  for (size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) {
    out.append(text, from, lf - from);
    newline(out, level);
  }
  out.append(text, from, std::string::npos);
}

// One entry of a node's map: a key's values ("@Key"), the children of one type, or both (a child
// type that begins with "@" joins the values of that key).
struct Entry {
  std::string name;
  const OudBox::Attribute* attribute = nullptr;
  std::vector<const OudBox*> children;
};

std::vector<Entry> entriesOf(const OudBox& node) {
  std::vector<Entry> entries;
  entries.reserve(node.attributes().size() + 1);
  for (const auto& a : node.attributes()) entries.push_back({"@" + a.key, &a, {}});
  // Views into the children's types, which stay put while the node is written.
  std::unordered_map<std::string_view, size_t> byType;
  for (const auto& c : node.children()) {
    auto [it, added] = byType.try_emplace(c->type(), entries.size());
    if (added) {
      if (c->type().starts_with('@')) {
        for (size_t i = 0; i < node.attributes().size(); ++i)
          if (entries[i].name == c->type()) it->second = i;
      }
      if (it->second == entries.size()) entries.push_back({c->type(), nullptr, {}});
    }
    entries[it->second].children.push_back(c.get());
  }
  return entries;
}

void writeNode(Sink& sink, const OudBox& node, size_t level);

// The list of an entry at `level`: a list of one line goes on the key's line.
void writeList(Sink& sink, const OudBox& node, const Entry& entry, size_t level) {
  std::string& out = sink.text();
  const size_t values = entry.attribute ? entry.attribute->values.size() : 0;
  const size_t items = values + entry.children.size();
  auto valueText = [&](size_t i) {
    return json::write(displayValue(node, entry.attribute->key, entry.attribute->values[i]), kStyle);
  };
  if (items == 0) {
    out += "[]";
    return;
  }
  if (items == 1) {
    const OudBox* child = values ? nullptr : entry.children.front();
    const std::string one =
        child ? std::string(child->attributes().empty() && child->children().empty() ? "{}" : "") : valueText(0);
    if (!one.empty() && one.find_first_of(",\n") == std::string::npos) {
      out += '[';
      out += one;
      out += ']';
      return;
    }
  }
  out += '[';
  for (size_t i = 0; i < items; ++i) {
    if (i) out += ',';
    newline(out, level + 1);
    if (i < values)
      appendAt(out, valueText(i), level + 1);
    else
      writeNode(sink, *entry.children[i - values], level + 1);
    sink.spill();
  }
  newline(out, level);
  out += ']';
}

void writeNode(Sink& sink, const OudBox& node, size_t level) {
  const std::vector<Entry> entries = entriesOf(node);
  if (entries.empty()) {
    sink.text() += "{}";
    return;
  }
  sink.text() += '{';
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string& out = sink.text();
    if (i) out += ',';
    newline(out, level + 1);
    json::appendString(out, entries[i].name);
    out += ": ";
    writeList(sink, node, entries[i], level + 1);
  }
  newline(sink.text(), level);
  sink.text() += '}';
}

}  // namespace

boost::json::value displayValue(const OudBox& node, std::string_view key, const Value& value) {
  if (const MapValue* m = value.map()) return m->entries;
  if (const ValueObject* o = value.object()) return o->displayValue();
  const std::string_view text = value.text();
  switch (valueForm(node.type(), key)) {
    case ValueForm::stationTimes: return EkiJikoku::parse(text).displayValue();
    case ValueForm::operation: return Operation::parse(text).displayValue();
    case ValueForm::font:
      if (std::optional<boost::json::object> entries = readMap(text)) return std::move(*entries);
      break;
    case ValueForm::text: break;
  }
  return boost::json::string(text);
}

void writeDisplayText(std::ostream& out, const OudBox& node) {
  Sink sink(out);
  writeNode(sink, node, 0);
  sink.flush();
}

}  // namespace kestrune::oudia
