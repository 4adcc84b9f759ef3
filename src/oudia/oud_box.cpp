/*
 * Implements the document tree's node: an ordered attribute list with a key index built on demand,
 * owned children, and typed nodes that start out with defaults. Program code sets values through
 * setAttr and setAttrList, while a reader uses appendReadAttr; both routes pass a value through
 * the virtual check before storing it. attrs_, index_ and firstDefault_ describe the same order,
 * so code that adds or moves an attribute must bring the other two in line.
 */
#include "oudia/oud_box.h"

#include <algorithm>

namespace kestrune::oudia {

namespace {
// Below this many keys a plain search is as fast as the index.
constexpr size_t kIndexFrom = 16;
constexpr size_t kUnknown = static_cast<size_t>(-1);
}  // namespace

OudBox::~OudBox() {
  // The children are taken apart here, one level at a time, so that their own destructors find no
  // children left.
  std::vector<std::unique_ptr<OudBox>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<OudBox> node = std::move(pending.back());
    pending.pop_back();
    for (auto& c : node->children_) pending.push_back(std::move(c));
    // The moves left null pointers here; without the clear, this node's own destructor would put
    // them in its pending list and dereference them.
    node->children_.clear();
  }
}

void OudBox::check(std::string_view, const Value&) const {}

void OudBox::index(size_t position) const { (*index_)[attrs_[position].key] = position; }

const OudBox::Attribute* OudBox::find(std::string_view key) const {
  // With 16 or more keys the first search builds the index; later searches rely on it alone, so an
  // attribute added or moved afterwards must be recorded in it.
  if (!index_ && attrs_.size() >= kIndexFrom) {
    index_ = std::make_unique<Index>();
    index_->reserve(attrs_.size());
    for (size_t i = 0; i < attrs_.size(); ++i) index(i);
  }
  if (index_) {
    auto hit = index_->find(key);
    return hit == index_->end() ? nullptr : &attrs_[hit->second];
  }
  auto it = std::find_if(attrs_.begin(), attrs_.end(), [&](const Attribute& a) { return a.key == key; });
  return it == attrs_.end() ? nullptr : &*it;
}

OudBox::Attribute* OudBox::find(std::string_view key) {
  return const_cast<Attribute*>(static_cast<const OudBox*>(this)->find(key));
}

const Value* OudBox::first(std::string_view key) const {
  const Attribute* a = find(key);
  return a && !a->values.empty() ? &a->values.front() : nullptr;
}

std::string_view OudBox::text(std::string_view key) const {
  const Value* v = first(key);
  return v ? v->text() : std::string_view();
}

OudBox::Attribute& OudBox::slot(const std::string& key) {
  // The caller may add a key or clear a default mark here, so appendReadAttr has to look for the
  // first untouched default again.
  firstDefault_ = kUnknown;
  if (Attribute* a = find(key)) {
    a->untouchedDefault = false;
    return *a;
  }
  Attribute& added = attrs_.emplace_back();
  added.key = key;
  if (index_) index(attrs_.size() - 1);
  return added;
}

void OudBox::setAttr(const std::string& key, Value value) {
  // Checked ahead of slot, so a refused value throws with the node unchanged.
  check(key, value);
  Attribute& a = slot(key);
  a.values.clear();
  a.values.push_back(std::move(value));
}

void OudBox::setAttrList(const std::string& key, std::vector<Value> values) {
  // The whole list is checked before the first value is stored. An empty list leaves the key
  // present without a value, and first then gives null.
  for (const Value& v : values) check(key, v);
  slot(key).values.assign(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

void OudBox::addDefault(const char* key, Value value) {
  if (find(key)) return;
  firstDefault_ = kUnknown;
  Attribute& added = attrs_.emplace_back();
  added.key = key;
  added.values.push_back(std::move(value));
  added.untouchedDefault = true;
  if (index_) index(attrs_.size() - 1);
}

size_t OudBox::firstDefaultFrom(size_t from) const {
  while (from < attrs_.size() && !attrs_[from].untouchedDefault) ++from;
  return from;
}

// An Eki starts with Ekimei, Ekijikokukeisiki, Ekikibo and its first default at 0. Reading Ekikibo
// (at 2) rotates it to the front and firstDefault_ becomes 1; a new key then goes in at 1, making
// it 2; reading Ekimei, now at 2, moves nothing and makes it 3.
void OudBox::appendReadAttr(std::string_view key, Value value) {
  check(key, value);
  if (firstDefault_ == kUnknown) firstDefault_ = firstDefaultFrom(0);
  Attribute* a = find(key);
  if (!a) {
    Attribute& added = *attrs_.emplace(attrs_.begin() + static_cast<std::ptrdiff_t>(firstDefault_));
    added.key = key;
    added.values.push_back(std::move(value));
    added.afterChildren = children_.size();
    // Only the defaults after it move (a handful).
    if (index_)
      for (size_t i = firstDefault_; i < attrs_.size(); ++i) index(i);
    ++firstDefault_;
    return;
  }
  if (!a->untouchedDefault) {
    a->values.push_back(std::move(value));
    return;
  }
  a->values.clear();
  a->values.push_back(std::move(value));
  a->untouchedDefault = false;
  a->afterChildren = children_.size();
  // Taken before the rotation, after which the pointer refers to a different attribute.
  const auto at = static_cast<size_t>(a - attrs_.data());
  if (at == firstDefault_) {
    // Everything before it is touched: the next untouched default follows it.
    firstDefault_ = firstDefaultFrom(at + 1);
    return;
  }
  // It goes ahead of the untouched defaults, which move one place on.
  const auto begin = attrs_.begin();
  std::rotate(begin + static_cast<std::ptrdiff_t>(firstDefault_), begin + static_cast<std::ptrdiff_t>(at),
              begin + static_cast<std::ptrdiff_t>(at) + 1);
  // Only positions firstDefault_ to at have changed, so this must run before firstDefault_ moves
  // on.
  if (index_)
    for (size_t i = firstDefault_; i <= at; ++i) index(i);
  ++firstDefault_;
}

const OudBox* OudBox::child(std::string_view type) const {
  for (const auto& c : children_)
    if (c->type() == type) return c.get();
  return nullptr;
}

std::vector<const OudBox*> OudBox::childList(std::string_view type) const {
  std::vector<const OudBox*> out;
  for (const auto& c : children_)
    if (c->type() == type) out.push_back(c.get());
  return out;
}

// ---- typed nodes ----

Eki::Eki() : OudBox("Eki") {
  addDefault("Ekimei", Value::view(""));
  addDefault("Ekijikokukeisiki", Value::view("Jikokukeisiki_Hatsu"));
  addDefault("Ekikibo", Value::view("Ekikibo_Ippan"));
}

Ressyasyubetsu::Ressyasyubetsu() : OudBox("Ressyasyubetsu") {
  addDefault("Syubetsumei", Value::view(""));
  addDefault("DiagramSenStyle", Value::view("SenStyle_Jissen"));
}

DispProp::DispProp() : OudBox("DispProp") {
  for (const char* key : {"DiaEkimeiFont", "DiaJikokuFont", "CommentFont"}) {
    boost::json::object face;
    face["Facename"] = kDefaultFacename;
    // The default is a map value, for which text() is empty; its entries are reached through
    // map().
    addDefault(key, MapValue(std::move(face)));
  }
}

void Ressya::check(std::string_view key, const Value& value) const {
  // Only texts are parsed here; a value object under this key is accepted as it is.
  if (key == "EkiJikoku" && value.isText()) EkiJikoku::check(value.text());
}

std::unique_ptr<OudBox> makeNode(std::string type) {
  if (type == "Eki") return std::make_unique<Eki>();
  if (type == "Ressyasyubetsu") return std::make_unique<Ressyasyubetsu>();
  if (type == "DispProp") return std::make_unique<DispProp>();
  if (type == "Ressya") return std::make_unique<Ressya>();
  return std::make_unique<OudBox>(std::move(type));
}

ValueForm valueForm(std::string_view nodeType, std::string_view key) {
  // Tested before the suffix: OperationFont in a Ressya is an operation, in other nodes a font.
  if (nodeType == "Ressya") {
    if (key == "EkiJikoku") return ValueForm::stationTimes;
    if (key.starts_with("Operation")) return ValueForm::operation;
  }
  return key.ends_with("Font") ? ValueForm::font : ValueForm::text;
}

}  // namespace kestrune::oudia
