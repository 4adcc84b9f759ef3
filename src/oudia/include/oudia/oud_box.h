#pragma once
// The OuDia document tree: a generic node (OudBox) with ordered, repeatable attributes and
// ordered children, typed nodes with defaults and value rules, and the nested-map form of a tree.
//
// Nodes are held by std::shared_ptr: a node owns its children; a child's parent reference is a
// weak, non-owning one that reads as none once the parent no longer lists the child.
#include "common/error.h"
#include "oudia/values.h"

#include <boost/json.hpp>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune::oudia {

// A map value: ordered text keys to text values, written "k=v;k=v" in member order. A map value
// read from a file keeps the text it was read from (`readText`); the writer gives that text back
// while the entries still are the ones it reads as.
struct MapValue {
  MapValue() = default;
  explicit MapValue(boost::json::object e) : entries(std::move(e)) {}
  MapValue(boost::json::object e, std::string text) : entries(std::move(e)), readText(std::move(text)) {}
  boost::json::object entries;
  std::optional<std::string> readText;
  // Equal entries make equal maps, however they were written.
  bool operator==(const MapValue& other) const { return entries == other.entries; }
};

using ValuePtr = std::shared_ptr<ValueObject>;
// A stored attribute value: a text, a map value, or a value object (EkiJikoku, Operation).
using AttrValue = std::variant<std::string, MapValue, ValuePtr>;
using AttrList = std::vector<AttrValue>;

// Anything a caller may hand to an attribute operation before it is checked: a JSON value (null
// stands for an absent value), a text, a map value or a value object.
class AttrInput {
 public:
  AttrInput(std::nullptr_t) {}
  AttrInput(const boost::json::value& v);
  AttrInput(const boost::json::array& a) : json_(a) {}
  AttrInput(const boost::json::object& o) : json_(o) {}
  AttrInput(const char* s) : typed_(std::string(s)) {}
  AttrInput(std::string s) : typed_(std::move(s)) {}
  AttrInput(std::string_view s) : typed_(std::string(s)) {}
  AttrInput(MapValue m) : typed_(std::move(m)) {}
  AttrInput(ValuePtr v);
  template <class T>
  requires std::is_base_of_v<ValueObject, T> AttrInput(std::shared_ptr<T> v) : AttrInput(ValuePtr(std::move(v))) {}
  AttrInput(const AttrValue& v) : typed_(v) {}

  bool isNone() const { return !typed_ && json_.is_null(); }
  // The checked-kind view: a text, map value or value object, if it is one.
  const std::optional<AttrValue>& typed() const { return typed_; }
  // Any other JSON value (number, list, bool; or an object not yet taken as a map value).
  const boost::json::value& json() const { return json_; }
  // The value as JSON for error messages and value-object construction.
  boost::json::value asJson() const;

 private:
  std::optional<AttrValue> typed_;
  boost::json::value json_;
};

// "不正な値です": an attribute value of a kind that is not allowed. The message is exactly that
// text; the key (absent for a train node) and the value are carried beside it.
class InvalidValueError : public Error {
 public:
  InvalidValueError(std::optional<std::string> key, std::string valueText)
      : Error(ErrorKind::input, "不正な値です"), key_(std::move(key)), valueText_(std::move(valueText)) {}
  const std::optional<std::string>& key() const noexcept { return key_; }
  const std::string& valueText() const noexcept { return valueText_; }

 private:
  std::optional<std::string> key_;
  std::string valueText_;
};

inline constexpr const char* kListOnlyMessage = "属性値に追加できるのはリストのみです。";
inline constexpr const char* kAttrFormMessage = "@(key, val)及び@keyの形で呼び出してください。";
inline constexpr const char* kParentAssignMessage = ".parentに直接代入できません。appendchild()を使用してください。";
inline constexpr const char* kTypeAssignMessage = ".typeは変更できません。";

// Attribute arguments of a constructor: each (key, value list) is applied with setAttrList.
using NamedAttrs = std::vector<std::pair<std::string, std::vector<AttrInput>>>;

class OudBox : public std::enable_shared_from_this<OudBox> {
 public:
  struct Attribute {
    std::string key;
    AttrList values;
    bool untouchedDefault = false;  // still holds the typed default it was created with
    // How many of the node's children the text form puts before this key's lines: 0 for keys the
    // program sets (attributes first, then children); for a key read from text, the number of
    // children read before it, so that lines after a child node are written back after it.
    size_t afterChildren = 0;
  };

  explicit OudBox(std::string type, const NamedAttrs& attrs = {});
  // Frees the subtree without recursion, so that a tree of any depth can be freed.
  virtual ~OudBox();
  OudBox(const OudBox&) = delete;
  OudBox& operator=(const OudBox&) = delete;

  const std::string& type() const { return type_; }
  [[noreturn]] void setType(const std::string&) const;

  // The value check applied to every value entering the node; returns the value to store.
  virtual AttrValue getValidAttr(const std::string& key, const AttrInput& value) const;

  // ---- attributes ----
  std::optional<AttrValue> getAttr(std::string_view key) const;
  // The key's own value list (a live view, valid while the key is present), or an empty list
  // for an absent key.
  const AttrList& getAttrList(std::string_view key) const;
  void appendAttr(const std::string& key, const AttrInput& value);
  void setAttr(const std::string& key, const AttrInput& value);
  void setAttrList(const std::string& key, const std::vector<AttrInput>& values);
  void setAttrList(const std::string& key, std::nullptr_t);
  // A JSON list (elements checked in order), null (removes the key), or anything else, which
  // fails with "属性値に追加できるのはリストのみです。".
  void setAttrList(const std::string& key, const boost::json::value& values);
  const std::list<Attribute>& attributes() const { return attrs_; }

  // The attribute operation: attr(key) reads the first value; attr(key, val) sets it and
  // returns the node for chaining; attr(group) takes a [key, val] pair and fails with
  // "@(key, val)及び@keyの形で呼び出してください。" for a group of any other length.
  std::optional<AttrValue> attr(std::string_view key) const { return getAttr(key); }
  OudBox& attr(const std::string& key, const AttrInput& value);
  OudBox& attr(const boost::json::array& group);

  // Appends a value read from text, keeping the order of the text: a key read for the first time
  // goes after the keys read before it and ahead of the typed defaults that the text has not
  // given (so defaults the text lacks end up last), and after the children read so far; a key
  // that still holds only its untouched typed default has that default replaced; a key read
  // before gets one more value. A text that becomes a value object is kept as its read text
  // (ValueObject::keepReadText).
  void appendReadAttr(const std::string& key, const AttrInput& value);

  // ---- children ----
  void appendChild(const std::shared_ptr<OudBox>& child);
  void appendChildList(const std::vector<std::shared_ptr<OudBox>>& list);
  std::shared_ptr<OudBox> getChild(std::string_view type) const;
  std::vector<std::shared_ptr<OudBox>> getChildList(std::string_view type) const;
  bool hasChild(const OudBox* child) const;
  bool hasChild(const std::shared_ptr<OudBox>& child) const { return hasChild(child.get()); }
  // Removes the first occurrence of this very node; kind input when it is not listed.
  void removeChild(const std::shared_ptr<OudBox>& child);
  void removeChildList(const std::vector<std::shared_ptr<OudBox>>& list);
  const std::vector<std::shared_ptr<OudBox>>& children() const { return children_; }

  // The recorded parent while it still lists this node; otherwise none (and the record is
  // cleared).
  std::shared_ptr<OudBox> parent() const;
  // Accepted only when `p` already lists this node.
  void setParent(const std::shared_ptr<OudBox>& p);

  // Whether the text form omits the node's own open and close lines (the document root).
  virtual bool omitsOwnLines() const { return false; }

 protected:
  // Adds `key` = `value` at the end unless the key is present (typed defaults).
  void addDefault(const std::string& key, AttrValue value);
  void applyAttrs(const NamedAttrs& attrs);

 private:
  // Removes the key; kind input when it is absent.
  void removeAttr(const std::string& key);
  using AttrIt = std::list<Attribute>::const_iterator;
  Attribute* find(std::string_view key);
  const Attribute* find(std::string_view key) const;
  AttrIt findIt(std::string_view key) const;
  std::list<Attribute>::iterator mutableIt(AttrIt it) { return attrs_.erase(it, it); }
  // Every new attribute goes through here, so that the index stays whole.
  AttrIt insertAttr(AttrIt before, Attribute attribute);
  void storeList(const std::string& key, AttrList values);

  std::string type_;
  std::list<Attribute> attrs_;  // a list, so that a key's value list stays put (live views)
  // Key to attribute, built on the first search of a node with many keys and kept up to date from
  // then on (a node read from a file may hold hundreds of thousands). The views point into the
  // keys of attrs_, which never move.
  mutable std::unordered_map<std::string_view, AttrIt> index_;
  mutable bool indexed_ = false;
  // The first attribute still holding its untouched typed default, where appendReadAttr inserts
  // keys read for the first time; valid while firstDefaultKnown_.
  AttrIt firstDefault_;
  bool firstDefaultKnown_ = false;
  std::vector<std::shared_ptr<OudBox>> children_;
  mutable std::weak_ptr<OudBox> parent_;
};

class OuDia : public OudBox {
 public:
  explicit OuDia(const NamedAttrs& attrs = {});
  bool omitsOwnLines() const override { return true; }
};

class Eki : public OudBox {
 public:
  explicit Eki(const NamedAttrs& attrs = {});
};

class Ressyasyubetsu : public OudBox {
 public:
  explicit Ressyasyubetsu(const NamedAttrs& attrs = {});
};

class DispProp : public OudBox {
 public:
  explicit DispProp(const NamedAttrs& attrs = {});
};

// A train: "EkiJikoku" values become EkiJikoku, keys beginning with "Operation" Operation values.
class Ressya : public OudBox {
 public:
  explicit Ressya(const NamedAttrs& attrs = {});
  AttrValue getValidAttr(const std::string& key, const AttrInput& value) const override;
};

// The face name of the DispProp font defaults: "ＭＳ ゴシック".
inline constexpr const char* kDefaultFacename =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

// The node class for a type name: OuDia, Eki, Ressyasyubetsu, DispProp, Ressya (exact names),
// else a plain OudBox of that type.
std::shared_ptr<OudBox> OudData(const std::string& type, const NamedAttrs& attrs = {});

// The map form: "@Key" entries hold value lists, other entries lists of child maps.
boost::json::object toDict(const OudBox& node);
// A new tree rooted at an OuDia node built from the map form.
std::shared_ptr<OudBox> fromDict(const boost::json::object& map);
// The map form as indented JSON with one-element lists folded onto one line.
std::string toDisplayText(const OudBox& node);

}  // namespace kestrune::oudia
