#include "oudia/oud_box.h"

#include "text/json_text.h"

#include <algorithm>

namespace kestrune::oudia {

namespace {

// A value as JSON (text, map object, or a value object's element list).
boost::json::value attrValueToJson(const AttrValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return boost::json::string(*s);
  if (const auto* m = std::get_if<MapValue>(&v)) return m->entries;
  const auto& p = std::get<ValuePtr>(v);
  return p ? p->toDictValue() : boost::json::value();
}

}  // namespace

// ---- AttrInput ----

AttrInput::AttrInput(const boost::json::value& v) {
  if (v.is_string())
    typed_ = std::string(v.get_string().data(), v.get_string().size());
  else
    json_ = v;
}

AttrInput::AttrInput(ValuePtr v) {
  if (v) typed_ = std::move(v);
}

boost::json::value AttrInput::asJson() const {
  if (typed_) return attrValueToJson(*typed_);
  return json_;
}

namespace {

std::string valueText(const AttrInput& value) { return json::writeOneLine(value.asJson(), false); }

const AttrList& emptyList() {
  static const AttrList empty;
  return empty;
}

}  // namespace

// ---- OudBox ----

OudBox::OudBox(std::string type, const NamedAttrs& attrs) : type_(std::move(type)) { applyAttrs(attrs); }

OudBox::~OudBox() {
  // Children that this node alone owns are taken apart here, one level at a time, so that their
  // own destructors find no children left.
  std::vector<std::shared_ptr<OudBox>> pending = std::move(children_);
  while (!pending.empty()) {
    std::shared_ptr<OudBox> node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) {
      for (auto& c : node->children_) pending.push_back(std::move(c));
      node->children_.clear();
    }
  }
}

void OudBox::setType(const std::string&) const { throw Error(ErrorKind::internal, kTypeAssignMessage); }

AttrValue OudBox::getValidAttr(const std::string& key, const AttrInput& value) const {
  if (value.typed()) return *value.typed();
  if (value.json().is_object()) return MapValue(value.json().get_object());
  throw InvalidValueError(key, valueText(value));
}

namespace {
// Below this many keys a plain search is as fast as the index.
constexpr size_t kIndexFrom = 16;
}  // namespace

OudBox::AttrIt OudBox::findIt(std::string_view key) const {
  if (!indexed_ && attrs_.size() >= kIndexFrom) {
    index_.reserve(attrs_.size());
    for (auto it = attrs_.cbegin(); it != attrs_.cend(); ++it) index_.emplace(it->key, it);
    indexed_ = true;
  }
  if (indexed_) {
    auto hit = index_.find(key);
    return hit == index_.end() ? attrs_.cend() : hit->second;
  }
  return std::find_if(attrs_.cbegin(), attrs_.cend(), [&](const Attribute& a) { return a.key == key; });
}

OudBox::Attribute* OudBox::find(std::string_view key) {
  auto it = findIt(key);
  return it == attrs_.cend() ? nullptr : &*mutableIt(it);
}

const OudBox::Attribute* OudBox::find(std::string_view key) const {
  auto it = findIt(key);
  return it == attrs_.end() ? nullptr : &*it;
}

OudBox::AttrIt OudBox::insertAttr(AttrIt before, Attribute attribute) {
  auto it = attrs_.insert(before, std::move(attribute));
  if (indexed_) index_.emplace(it->key, it);
  return it;
}

void OudBox::storeList(const std::string& key, AttrList values) {
  firstDefaultKnown_ = false;
  if (Attribute* a = find(key)) {
    a->values = std::move(values);
    a->untouchedDefault = false;
  } else {
    insertAttr(attrs_.end(), {key, std::move(values), false});
  }
}

std::optional<AttrValue> OudBox::getAttr(std::string_view key) const {
  const Attribute* a = find(key);
  if (!a || a->values.empty()) return std::nullopt;
  return a->values.front();
}

const AttrList& OudBox::getAttrList(std::string_view key) const {
  const Attribute* a = find(key);
  return a ? a->values : emptyList();
}

void OudBox::appendAttr(const std::string& key, const AttrInput& value) {
  if (value.isNone()) return;
  AttrValue v = getValidAttr(key, value);
  firstDefaultKnown_ = false;
  if (Attribute* a = find(key)) {
    a->values.push_back(std::move(v));
    a->untouchedDefault = false;
  } else {
    insertAttr(attrs_.end(), {key, AttrList{std::move(v)}, false});
  }
}

void OudBox::appendReadAttr(const std::string& key, const AttrInput& value) {
  if (value.isNone()) return;
  AttrValue v = getValidAttr(key, value);
  const std::string* text = value.typed() ? std::get_if<std::string>(&*value.typed()) : nullptr;
  if (text && std::holds_alternative<ValuePtr>(v)) {
    if (const auto& p = std::get<ValuePtr>(v)) p->keepReadText(*text);
  }
  if (!firstDefaultKnown_) {
    firstDefault_ = std::find_if(attrs_.begin(), attrs_.end(), [](const Attribute& a) { return a.untouchedDefault; });
    firstDefaultKnown_ = true;
  }
  auto it = mutableIt(findIt(key));
  if (it == attrs_.end()) {
    insertAttr(firstDefault_, Attribute{key, AttrList{std::move(v)}, false, children_.size()});
  } else if (it->untouchedDefault) {
    it->values.clear();
    it->values.push_back(std::move(v));
    it->untouchedDefault = false;
    it->afterChildren = children_.size();
    if (it == firstDefault_) {
      // Everything before it is touched: the next untouched default follows it.
      firstDefault_ = std::find_if(std::next(it), attrs_.end(), [](const Attribute& a) { return a.untouchedDefault; });
    } else {
      attrs_.splice(firstDefault_, attrs_, it);
    }
  } else {
    it->values.push_back(std::move(v));
  }
}

void OudBox::removeAttr(const std::string& key) {
  auto it = findIt(key);
  if (it == attrs_.end()) throw Error(ErrorKind::input, key);
  if (indexed_) index_.erase(it->key);
  firstDefaultKnown_ = false;
  attrs_.erase(it);
}

void OudBox::setAttr(const std::string& key, const AttrInput& value) {
  if (value.isNone()) {
    removeAttr(key);
    return;
  }
  storeList(key, AttrList{getValidAttr(key, value)});
}

void OudBox::setAttrList(const std::string& key, const std::vector<AttrInput>& values) {
  AttrList checked;
  checked.reserve(values.size());
  for (const auto& v : values) checked.push_back(getValidAttr(key, v));
  storeList(key, std::move(checked));
}

void OudBox::setAttrList(const std::string& key, std::nullptr_t) { removeAttr(key); }

void OudBox::setAttrList(const std::string& key, const boost::json::value& values) {
  if (values.is_null()) {
    removeAttr(key);
    return;
  }
  if (!values.is_array()) throw Error(ErrorKind::input, kListOnlyMessage);
  AttrList checked;
  checked.reserve(values.get_array().size());
  for (const auto& v : values.get_array()) checked.push_back(getValidAttr(key, AttrInput(v)));
  storeList(key, std::move(checked));
}

OudBox& OudBox::attr(const std::string& key, const AttrInput& value) {
  setAttr(key, value);
  return *this;
}

OudBox& OudBox::attr(const boost::json::array& group) {
  if (group.size() != 2 || !group[0].is_string()) throw Error(ErrorKind::input, kAttrFormMessage);
  return attr(std::string(group[0].get_string()), AttrInput(group[1]));
}

void OudBox::addDefault(const std::string& key, AttrValue value) {
  if (find(key)) return;
  firstDefaultKnown_ = false;
  insertAttr(attrs_.end(), {key, AttrList{std::move(value)}, true});
}

void OudBox::applyAttrs(const NamedAttrs& attrs) {
  for (const auto& [key, values] : attrs) setAttrList(key, values);
}

void OudBox::appendChild(const std::shared_ptr<OudBox>& child) {
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void OudBox::appendChildList(const std::vector<std::shared_ptr<OudBox>>& list) {
  for (const auto& c : list) appendChild(c);
}

std::shared_ptr<OudBox> OudBox::getChild(std::string_view type) const {
  for (const auto& c : children_)
    if (c->type() == type) return c;
  return nullptr;
}

std::vector<std::shared_ptr<OudBox>> OudBox::getChildList(std::string_view type) const {
  std::vector<std::shared_ptr<OudBox>> out;
  for (const auto& c : children_)
    if (c->type() == type) out.push_back(c);
  return out;
}

bool OudBox::hasChild(const OudBox* child) const {
  return std::any_of(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
}

void OudBox::removeChild(const std::shared_ptr<OudBox>& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end())
    throw Error(ErrorKind::input, "子ノードが見つかりません: " + (child ? child->type() : std::string("None")));
  children_.erase(it);
}

void OudBox::removeChildList(const std::vector<std::shared_ptr<OudBox>>& list) {
  for (const auto& c : list) removeChild(c);
}

std::shared_ptr<OudBox> OudBox::parent() const {
  std::shared_ptr<OudBox> p = parent_.lock();
  if (p && p->hasChild(this)) return p;
  parent_.reset();
  return nullptr;
}

void OudBox::setParent(const std::shared_ptr<OudBox>& p) {
  if (!p || !p->hasChild(this)) throw Error(ErrorKind::internal, kParentAssignMessage);
  parent_ = p;
}

// ---- typed nodes ----

OuDia::OuDia(const NamedAttrs& attrs) : OudBox("OuDia") { applyAttrs(attrs); }

Eki::Eki(const NamedAttrs& attrs) : OudBox("Eki") {
  applyAttrs(attrs);
  addDefault("Ekimei", std::string());
  addDefault("Ekijikokukeisiki", std::string("Jikokukeisiki_Hatsu"));
  addDefault("Ekikibo", std::string("Ekikibo_Ippan"));
}

Ressyasyubetsu::Ressyasyubetsu(const NamedAttrs& attrs) : OudBox("Ressyasyubetsu") {
  applyAttrs(attrs);
  addDefault("Syubetsumei", std::string());
  addDefault("DiagramSenStyle", std::string("SenStyle_Jissen"));
}

DispProp::DispProp(const NamedAttrs& attrs) : OudBox("DispProp") {
  applyAttrs(attrs);
  for (const char* key : {"DiaEkimeiFont", "DiaJikokuFont", "CommentFont"}) {
    boost::json::object face;
    face["Facename"] = kDefaultFacename;
    addDefault(key, MapValue(std::move(face)));
  }
}

Ressya::Ressya(const NamedAttrs& attrs) : OudBox("Ressya") { applyAttrs(attrs); }

AttrValue Ressya::getValidAttr(const std::string& key, const AttrInput& value) const {
  bool ekiJikoku = key == "EkiJikoku";
  bool operation = key.rfind("Operation", 0) == 0;
  if (ekiJikoku || operation) {
    if (const auto& typedOpt = value.typed()) {
      const AttrValue* typed = &*typedOpt;
      if (const auto* s = std::get_if<std::string>(typed)) {
        if (ekiJikoku) return std::make_shared<EkiJikoku>(EkiJikoku::parse(*s));
        return std::make_shared<Operation>(Operation::parse(*s));
      }
      if (const auto* p = std::get_if<ValuePtr>(typed)) {
        // A value of the right kind is stored as it is, like any value object.
        if (ekiJikoku && dynamic_cast<const EkiJikoku*>(p->get())) return *p;
        if (operation && dynamic_cast<const Operation*>(p->get())) return *p;
      }
      // A map value, or a value object of the other kind: its JSON form decides.
    }
    boost::json::value converted;
    const boost::json::value* j = &value.json();
    if (value.typed()) j = &(converted = value.asJson());
    if (ekiJikoku) return std::make_shared<EkiJikoku>(EkiJikoku::fromJson(*j));
    return std::make_shared<Operation>(Operation::fromJson(*j));
  }
  if (value.typed()) return *value.typed();
  if (value.json().is_object()) return MapValue(value.json().get_object());
  throw InvalidValueError(std::nullopt, valueText(value));
}

std::shared_ptr<OudBox> OudData(const std::string& type, const NamedAttrs& attrs) {
  if (type == "OuDia") return std::make_shared<OuDia>(attrs);
  if (type == "Eki") return std::make_shared<Eki>(attrs);
  if (type == "Ressyasyubetsu") return std::make_shared<Ressyasyubetsu>(attrs);
  if (type == "DispProp") return std::make_shared<DispProp>(attrs);
  if (type == "Ressya") return std::make_shared<Ressya>(attrs);
  return std::make_shared<OudBox>(type, attrs);
}

// ---- map form ----

boost::json::object toDict(const OudBox& node) {
  boost::json::object out;
  for (const auto& a : node.attributes()) {
    boost::json::array list;
    list.reserve(a.values.size());
    for (const auto& v : a.values) list.push_back(attrValueToJson(v));
    out["@" + a.key] = std::move(list);
  }
  for (const auto& child : node.children()) {
    boost::json::value& slot = out[child->type()];
    if (!slot.is_array()) slot = boost::json::array();
    slot.get_array().push_back(toDict(*child));
  }
  return out;
}

namespace {

std::shared_ptr<OudBox> buildNode(const std::string& type, const boost::json::object& map) {
  std::shared_ptr<OudBox> node = OudData(type);
  for (const auto& [k, v] : map) {
    std::string key(k);
    if (!key.empty() && key[0] == '@') {
      node->setAttrList(key.substr(1), v);
      continue;
    }
    if (!v.is_array()) throw Error(ErrorKind::input, "子ノードはマップのリストで与えてください: " + key);
    std::vector<std::shared_ptr<OudBox>> built;
    built.reserve(v.get_array().size());
    for (const auto& childMap : v.get_array()) {
      if (!childMap.is_object()) throw Error(ErrorKind::input, "子ノードはマップのリストで与えてください: " + key);
      built.push_back(buildNode(key, childMap.get_object()));
    }
    node->appendChildList(built);
  }
  return node;
}

}  // namespace

std::shared_ptr<OudBox> fromDict(const boost::json::object& map) { return buildNode("OuDia", map); }

std::string toDisplayText(const OudBox& node) {
  const std::string text = json::write(toDict(node), json::Style{"  ", false});
  // One pass from left to right folds each list of one line ("[", the element's line, "]") onto
  // one line: "[" LF, blanks, an element without "," or LF, LF, blanks, "]" becomes "[element]".
  // (A fold does not make its outer list foldable in turn.) Each byte is looked at a bounded
  // number of times, so the time stays linear however deep the indentation.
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

}  // namespace kestrune::oudia
