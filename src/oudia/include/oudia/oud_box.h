#pragma once
// The OuDia document tree: nodes (OudBox) with ordered, repeatable attributes and ordered
// children, typed nodes with defaults and value rules, and the values they hold.
//
// A node owns its children. A document read from text owns that text (OuDia), and every value read
// from it is a view into it: a station-time or operation text is parsed where it is used
// (values.h), a font's text is read as a map where it is shown (display_text.h).
#include "common/error.h"
#include "oudia/values.h"

#include <boost/container/small_vector.hpp>
#include <boost/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune::oudia {

// A map value: ordered text keys to text values, written "k=v;k=v" in member order.
struct MapValue {
  MapValue() = default;
  explicit MapValue(boost::json::object e) : entries(std::move(e)) {}
  boost::json::object entries;
  bool operator==(const MapValue& other) const { return entries == other.entries; }
};

using ValuePtr = std::shared_ptr<const ValueObject>;

// One attribute value: a text (held, or a view into text that outlives the value), a map value, or
// a value object (EkiJikoku, Operation).
class Value {
 public:
  Value(std::string text) : v_(std::move(text)) {}
  Value(const char* text) : v_(std::string(text)) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(MapValue map) : v_(std::move(map)) {}
  Value(ValuePtr object) : v_(std::move(object)) {}
  template <class T>
  requires std::is_base_of_v<ValueObject, T> Value(std::shared_ptr<T> object) : v_(ValuePtr(std::move(object))) {}
  // A view of text that outlives the value (the text a document was read from, a literal).
  static Value view(std::string_view text) { return Value(ViewTag{}, text); }

  bool isText() const { return v_.index() <= 1; }
  // The text of a text value; empty for a value of another kind.
  std::string_view text() const {
    if (const auto* s = std::get_if<std::string_view>(&v_)) return *s;
    if (const auto* s = std::get_if<std::string>(&v_)) return *s;
    return {};
  }
  const MapValue* map() const { return std::get_if<MapValue>(&v_); }
  const ValueObject* object() const {
    const auto* p = std::get_if<ValuePtr>(&v_);
    return p ? p->get() : nullptr;
  }

 private:
  struct ViewTag {};
  Value(ViewTag, std::string_view text) : v_(text) {}
  std::variant<std::string_view, std::string, MapValue, ValuePtr> v_;
};

class OudBox {
 public:
  // Moving an attribute moves a Value, whose kinds all move without throwing.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  struct Attribute {
    std::string key;
    // Nearly every key has one value, kept in place.
    boost::container::small_vector<Value, 1> values;
    bool untouchedDefault = false;  // still holds the typed default it was created with
    // How many of the node's children the text form puts before this key's lines: 0 for keys the
    // program sets (attributes first, then children); for a key read from text, the number of
    // children read before it, so that lines after a child node are written back after it.
    size_t afterChildren = 0;
  };

  explicit OudBox(std::string type) : type_(std::move(type)) {}
  // Frees the subtree without recursion, so that a tree of any depth can be freed.
  virtual ~OudBox();
  OudBox(const OudBox&) = delete;
  OudBox& operator=(const OudBox&) = delete;

  const std::string& type() const { return type_; }

  // ---- attributes ----
  // The first value of `key`, or none.
  const Value* first(std::string_view key) const;
  // The text of the first value of `key`; empty when there is none or it is not a text.
  std::string_view text(std::string_view key) const;
  const std::vector<Attribute>& attributes() const { return attrs_; }

  // Sets the key's values (one, or a list): in place for a key the node holds, else at the end.
  // Throws kestrune::Error where the node's value rule refuses a value (a train's station times).
  void setAttr(const std::string& key, Value value);
  void setAttrList(const std::string& key, std::vector<Value> values);

  // The reader's append (oud_text.h), keeping the order of the text: a key read for the first time
  // goes after the keys read before it and ahead of the typed defaults that the text has not given
  // (so defaults the text lacks end up last), and after the children read so far; a key that still
  // holds only its untouched typed default has that default replaced; a key read before gets one
  // more value.
  void appendReadAttr(std::string_view key, Value value);
  // The reader is done with the node (its close line): spare room goes.
  void endReading() { attrs_.shrink_to_fit(); }

  // ---- children ----
  // Appends `child` and gives it back, now owned by this node.
  template <class T>
  requires std::is_base_of_v<OudBox, T> T& appendChild(std::unique_ptr<T> child) {
    T& added = *child;
    children_.push_back(std::move(child));
    return added;
  }
  // The first child of that type, or none.
  const OudBox* child(std::string_view type) const;
  // The children of that type, in order.
  std::vector<const OudBox*> childList(std::string_view type) const;
  const std::vector<std::unique_ptr<OudBox>>& children() const { return children_; }

  // Whether the text form omits the node's own open and close lines (the document root).
  virtual bool omitsOwnLines() const { return false; }

 protected:
  // The node's value rule, applied to every value entering it; the default accepts any value.
  virtual void check(std::string_view key, const Value& value) const;
  // Adds `key` = `value` at the end unless the key is present (typed defaults).
  void addDefault(const char* key, Value value);

 private:
  Attribute* find(std::string_view key);
  const Attribute* find(std::string_view key) const;
  void index(size_t position) const;
  size_t firstDefaultFrom(size_t from) const;
  // The key's attribute, added at the end when absent, as a value set by the program.
  Attribute& slot(const std::string& key);

  std::string type_;
  std::vector<Attribute> attrs_;
  // Key to position, built on the first search of a node with many keys and kept up to date from
  // then on (a node read from a file may hold hundreds of thousands).
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Index = std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>>;
  mutable std::unique_ptr<Index> index_;
  // The position of the first attribute still holding its untouched typed default, where
  // appendReadAttr puts keys read for the first time (the size when there is none); unknown (-1)
  // after any other change.
  size_t firstDefault_ = static_cast<size_t>(-1);
  std::vector<std::unique_ptr<OudBox>> children_;
};

// The document root. A root read from text holds that text, which the values read are views into.
class OuDia : public OudBox {
 public:
  OuDia() : OudBox("OuDia") {}
  explicit OuDia(std::string text) : OudBox("OuDia"), text_(std::move(text)) {}
  bool omitsOwnLines() const override { return true; }
  // The text the document was read from (empty for one the program builds).
  std::string_view fileText() const { return text_; }

 private:
  std::string text_;
};

class Eki : public OudBox {
 public:
  Eki();
};

class Ressyasyubetsu : public OudBox {
 public:
  Ressyasyubetsu();
};

class DispProp : public OudBox {
 public:
  DispProp();
};

// A train: an "EkiJikoku" text must read as station times (EkiJikoku::check).
class Ressya : public OudBox {
 public:
  Ressya() : OudBox("Ressya") {}

 protected:
  void check(std::string_view key, const Value& value) const override;
};

// The face name of the DispProp font defaults: "ＭＳ ゴシック".
inline constexpr const char* kDefaultFacename =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

// The node class for a type name: Eki, Ressyasyubetsu, DispProp, Ressya (exact names), else a plain
// OudBox of that type (an "OuDia" node below the root is a plain node too).
std::unique_ptr<OudBox> makeNode(std::string type);

// How a reader sees a value of `key` in a node of type `nodeType`: the station times of a train's
// "EkiJikoku", the items of a train's "Operation..." keys, the entries of a "...Font" text that
// reads as a map; none for a plain text. Each is parsed from the text when asked.
enum class ValueForm { text, stationTimes, operation, font };
ValueForm valueForm(std::string_view nodeType, std::string_view key);

}  // namespace kestrune::oudia
