#include "text/html.h"

#include "common/error.h"

#include <modest/finder/finder.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <mycss/selectors/list.h>
#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kestrune::html {

namespace {

myhtml_tree_node_t* asNode(void* p) { return static_cast<myhtml_tree_node_t*>(p); }

bool isText(myhtml_tree_node_t* n) { return myhtml_node_tag_id(n) == MyHTML_TAG__TEXT; }

bool isElement(myhtml_tree_node_t* n) {
  const myhtml_tag_id_t id = myhtml_node_tag_id(n);
  return id != MyHTML_TAG__UNDEF && id != MyHTML_TAG__TEXT && id != MyHTML_TAG__COMMENT && id != MyHTML_TAG__DOCTYPE &&
         id != MyHTML_TAG__END_OF_FILE;
}

std::string nodeText(myhtml_tree_node_t* n) {
  size_t len = 0;
  const char* text = myhtml_node_text(n, &len);
  return text ? std::string(text, len) : std::string();
}

bool isDescendant(myhtml_tree_node_t* n, myhtml_tree_node_t* ancestor) {
  for (myhtml_tree_node_t* p = myhtml_node_parent(n); p; p = myhtml_node_parent(p)) {
    if (p == ancestor) return true;
  }
  return false;
}

// Pre-order walk of the subtree below `scope` (the scope itself excluded).
template <class F>
void forEachDescendant(myhtml_tree_node_t* scope, F&& visit) {
  myhtml_tree_node_t* n = myhtml_node_child(scope);
  while (n) {
    visit(n);
    if (myhtml_tree_node_t* child = myhtml_node_child(n)) {
      n = child;
      continue;
    }
    while (n && n != scope && !myhtml_node_next(n)) n = myhtml_node_parent(n);
    if (!n || n == scope) break;
    n = myhtml_node_next(n);
  }
}

// Whether the parsed list is usable: the parser marks some faults with a flag and leaves others
// as an entry of no type (e.g. "div >", "p[", ".") or an empty selector in a comma list ("a,").
bool wellFormed(const mycss_selectors_list_t* list) {
  if (!list || (list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD) || list->entries_list_length == 0) {
    return false;
  }
  for (size_t i = 0; i < list->entries_list_length; ++i) {
    const mycss_selectors_entry_t* e = list->entries_list[i].entry;
    if (!e) return false;
    for (; e; e = e->next) {
      if (e->type == MyCSS_SELECTORS_TYPE_UNDEF || (e->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD)) {
        return false;
      }
    }
  }
  return true;
}

bool hasCombinator(const mycss_selectors_list_t* list) {
  for (size_t i = 0; i < list->entries_list_length; ++i) {
    for (const mycss_selectors_entry_t* e = list->entries_list[i].entry; e; e = e->next) {
      if (e->combinator != MyCSS_SELECTORS_COMBINATOR_UNDEF) return true;
    }
  }
  return false;
}

// Markup writing. The library's own serializer writes U+00A0 as "&nbsp;", which would hide a
// no-break space from white-space trimming; this writer escapes only "&", "<", ">" in text (and
// those plus the double quote in attribute values) and leaves every other character as it is.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += c;
        break;
      default: out += c;
    }
  }
}

bool isVoid(myhtml_tag_id_t id) {
  switch (id) {
    case MyHTML_TAG_AREA:
    case MyHTML_TAG_BASE:
    case MyHTML_TAG_BASEFONT:
    case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_BR:
    case MyHTML_TAG_COL:
    case MyHTML_TAG_EMBED:
    case MyHTML_TAG_FRAME:
    case MyHTML_TAG_HR:
    case MyHTML_TAG_IMG:
    case MyHTML_TAG_INPUT:
    case MyHTML_TAG_KEYGEN:
    case MyHTML_TAG_LINK:
    case MyHTML_TAG_META:
    case MyHTML_TAG_PARAM:
    case MyHTML_TAG_SOURCE:
    case MyHTML_TAG_TRACK:
    case MyHTML_TAG_WBR: return true;
    default: return false;
  }
}

// Elements whose text is written as it stands.
bool isRawText(myhtml_tag_id_t id) {
  switch (id) {
    case MyHTML_TAG_SCRIPT:
    case MyHTML_TAG_STYLE:
    case MyHTML_TAG_XMP:
    case MyHTML_TAG_IFRAME:
    case MyHTML_TAG_NOEMBED:
    case MyHTML_TAG_NOFRAMES:
    case MyHTML_TAG_PLAINTEXT: return true;
    default: return false;
  }
}

std::string tagName(myhtml_tree_t* tree, myhtml_tree_node_t* n) {
  size_t len = 0;
  const char* name = myhtml_tag_name_by_id(tree, myhtml_node_tag_id(n), &len);
  return name ? std::string(name, len) : std::string();
}

void writeStartTag(std::string& out, myhtml_tree_t* tree, myhtml_tree_node_t* n) {
  out += '<';
  out += tagName(tree, n);
  for (myhtml_tree_attr_t* a = myhtml_node_attribute_first(n); a; a = myhtml_attribute_next(a)) {
    size_t keyLen = 0, valueLen = 0;
    const char* key = myhtml_attribute_key(a, &keyLen);
    const char* value = myhtml_attribute_value(a, &valueLen);
    out += ' ';
    if (key) out.append(key, keyLen);
    out += "=\"";
    if (value) appendEscaped(out, std::string_view(value, valueLen), true);
    out += '"';
  }
  out += '>';
}

// Writes `node` with its subtree (walking iteratively, so deep pages cannot exhaust the stack).
void writeMarkup(std::string& out, myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  auto leaf = [&](myhtml_tree_node_t* n) {
    const myhtml_tag_id_t id = myhtml_node_tag_id(n);
    if (id == MyHTML_TAG__TEXT) {
      size_t len = 0;
      const char* text = myhtml_node_text(n, &len);
      myhtml_tree_node_t* p = myhtml_node_parent(n);
      if (!text) return;
      if (p && isRawText(myhtml_node_tag_id(p)))
        out.append(text, len);
      else
        appendEscaped(out, std::string_view(text, len), false);
    } else if (id == MyHTML_TAG__COMMENT) {
      size_t len = 0;
      const char* text = myhtml_node_text(n, &len);
      out += "<!--";
      if (text) out.append(text, len);
      out += "-->";
    }
  };
  auto enter = [&](myhtml_tree_node_t* n) -> bool {  // true when the children are to be written
    if (!isElement(n)) {
      leaf(n);
      return false;
    }
    writeStartTag(out, tree, n);
    return !isVoid(myhtml_node_tag_id(n));
  };
  auto leave = [&](myhtml_tree_node_t* n) { out += "</" + tagName(tree, n) + ">"; };

  if (!enter(node)) return;
  myhtml_tree_node_t* n = myhtml_node_child(node);
  if (!n) {
    leave(node);
    return;
  }
  while (true) {
    if (enter(n) && myhtml_node_child(n)) {
      n = myhtml_node_child(n);
      continue;
    }
    if (isElement(n) && !isVoid(myhtml_node_tag_id(n))) leave(n);
    // Climb until a next sibling exists, closing the elements left behind.
    while (n != node && !myhtml_node_next(n)) {
      n = myhtml_node_parent(n);
      leave(n);
    }
    if (n == node) return;
    n = myhtml_node_next(n);
  }
}

}  // namespace

struct Document::Impl {
  myhtml_t* myhtml = nullptr;
  myhtml_tree_t* tree = nullptr;
  // The selector engine is made on first use.
  mycss_t* css = nullptr;
  mycss_entry_t* entry = nullptr;
  modest_finder_t* finder = nullptr;
  // Position of every node in document order, filled on first need.
  std::unordered_map<const void*, size_t> order;

  ~Impl() {
    if (finder) modest_finder_destroy(finder, true);
    if (entry) mycss_entry_destroy(entry, true);
    if (css) mycss_destroy(css, true);
    if (tree) myhtml_tree_destroy(tree);
    if (myhtml) myhtml_destroy(myhtml);
  }

  void prepareSelectors() {
    if (finder) return;
    css = mycss_create();
    if (!css || mycss_init(css) != MyCSS_STATUS_OK) throw Error(ErrorKind::internal, "CSS パーサーを用意できません");
    entry = mycss_entry_create();
    if (!entry || mycss_entry_init(css, entry) != MyCSS_STATUS_OK) {
      throw Error(ErrorKind::internal, "CSS パーサーを用意できません");
    }
    finder = modest_finder_create_simple();
    if (!finder) throw Error(ErrorKind::internal, "CSS セレクターの検索を用意できません");
  }

  size_t position(myhtml_tree_node_t* n) {
    if (order.empty()) {
      size_t i = 0;
      myhtml_tree_node_t* documentNode = myhtml_tree_get_document(tree);
      order[documentNode] = i++;
      forEachDescendant(documentNode, [&](myhtml_tree_node_t* d) { order[d] = i++; });
    }
    const auto it = order.find(n);
    return it == order.end() ? order.size() : it->second;
  }
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

// What the parse of one page watches as the tree is built.
struct ParseWatch {
  bool tooDeep = false;
};

void onInsert(myhtml_tree_t* tree, myhtml_tree_node_t* /*node*/, void* ctx) {
  // The open elements are the chain from the root to where the next node goes.
  if (tree->open_elements && tree->open_elements->length > static_cast<size_t>(kMaxDepth)) {
    static_cast<ParseWatch*>(ctx)->tooDeep = true;
  }
}

// The parser checks the open elements for each tag (work that grows with the depth), so a page is
// fed in pieces this small: past the bound, little more is read before the parse stops.
constexpr size_t kChunkBytes = size_t{16} * 1024;

}  // namespace

Document Document::parse(std::string_view utf8, const cancel::Token* cancel) {
  Document doc;
  Impl& d = *doc.impl_;
  d.myhtml = myhtml_create();
  if (!d.myhtml || myhtml_init(d.myhtml, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
    throw Error(ErrorKind::internal, "HTML パーサーを用意できません");
  }
  d.tree = myhtml_tree_create();
  if (!d.tree || myhtml_tree_init(d.tree, d.myhtml) != MyHTML_STATUS_OK) {
    throw Error(ErrorKind::internal, "HTML パーサーを用意できません");
  }
  ParseWatch watch;
  myhtml_callback_tree_node_insert_set(d.tree, onInsert, &watch);
  myhtml_encoding_set(d.tree, MyENCODING_UTF_8);
  auto tooDeep = [] {
    return Error(ErrorKind::service, "HTML の入れ子が深すぎます (上限 " + std::to_string(kMaxDepth) + " 段)");
  };
  // At least one piece, so that an empty page still gets its html, head and body.
  for (size_t at = 0; at == 0 || at < utf8.size(); at += kChunkBytes) {
    if (cancel) cancel->checkpoint();
    const std::string_view piece = utf8.substr(at, kChunkBytes);
    if (myhtml_parse_chunk_single(d.tree, piece.data(), piece.size()) != MyHTML_STATUS_OK) {
      throw Error(ErrorKind::service, "HTML を解析できません");
    }
    if (watch.tooDeep) throw tooDeep();
  }
  if (myhtml_parse_chunk_end(d.tree) != MyHTML_STATUS_OK) throw Error(ErrorKind::service, "HTML を解析できません");
  if (watch.tooDeep) throw tooDeep();
  myhtml_callback_tree_node_insert_set(d.tree, nullptr, nullptr);
  return doc;
}

Node Document::root() const { return Node(myhtml_tree_get_node_html(impl_->tree), this); }

std::string Node::tag() const {
  if (!node_) return {};
  size_t len = 0;
  const char* name = myhtml_tag_name_by_id(doc_->impl_->tree, myhtml_node_tag_id(asNode(node_)), &len);
  return name ? std::string(name, len) : std::string();
}

std::vector<Node> Node::select(std::string_view selector) const {
  std::vector<Node> result;
  if (!node_) return result;
  Document::Impl& d = *doc_->impl_;
  d.prepareSelectors();

  mystatus_t status = MyCSS_STATUS_OK;
  mycss_selectors_t* selectors = mycss_entry_selectors(d.entry);
  mycss_selectors_list_t* list =
      mycss_selectors_parse(selectors, MyENCODING_UTF_8, selector.data(), selector.size(), &status);
  if (status != MyCSS_STATUS_OK || !wellFormed(list)) {
    if (list) mycss_selectors_list_destroy(selectors, list, true);
    throw Error(ErrorKind::internal, "CSS セレクター \"" + std::string(selector) + "\" を解釈できません");
  }

  // The selector is matched in the context of the whole document (ancestors above this node take
  // part in combinators), and the result is limited to this node's descendants. Without
  // combinators a match depends only on the element and its siblings, so searching below this
  // node alone gives the same result faster.
  myhtml_tree_node_t* scope = asNode(node_);
  myhtml_tree_node_t* top = myhtml_tree_get_node_html(d.tree);
  myhtml_tree_node_t* searchFrom = (top && hasCombinator(list)) ? top : scope;
  myhtml_collection_t* found = nullptr;
  const mystatus_t findStatus = modest_finder_by_selectors_list(d.finder, searchFrom, list, &found);
  mycss_selectors_list_destroy(selectors, list, true);
  if (findStatus != MyCORE_STATUS_OK) {
    if (found) myhtml_collection_destroy(found);
    throw Error(ErrorKind::internal, "CSS セレクター \"" + std::string(selector) + "\" で検索できません");
  }

  std::vector<myhtml_tree_node_t*> nodes;
  if (found) {
    std::unordered_set<myhtml_tree_node_t*> seen;
    for (size_t i = 0; i < found->length; ++i) {
      myhtml_tree_node_t* n = found->list[i];
      if (!isDescendant(n, scope) || !seen.insert(n).second) continue;
      nodes.push_back(n);
    }
    myhtml_collection_destroy(found);
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&d](myhtml_tree_node_t* a, myhtml_tree_node_t* b) { return d.position(a) < d.position(b); });
  result.reserve(nodes.size());
  for (auto* n : nodes) result.push_back(Node(n, doc_));
  return result;
}

std::optional<Node> Node::selectFirst(std::string_view selector) const {
  auto all = select(selector);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<std::string> Node::attr(std::string_view name) const {
  if (!node_) return std::nullopt;
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  myhtml_tree_attr_t* a = myhtml_attribute_by_key(asNode(node_), key.data(), key.size());
  if (!a) return std::nullopt;
  size_t len = 0;
  const char* value = myhtml_attribute_value(a, &len);
  return value ? std::string(value, len) : std::string();
}

std::vector<std::pair<std::string, std::string>> Node::attributes() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!node_) return out;
  for (myhtml_tree_attr_t* a = myhtml_node_attribute_first(asNode(node_)); a; a = myhtml_attribute_next(a)) {
    size_t keyLen = 0, valueLen = 0;
    const char* key = myhtml_attribute_key(a, &keyLen);
    const char* value = myhtml_attribute_value(a, &valueLen);
    out.emplace_back(key ? std::string(key, keyLen) : std::string(),
                     value ? std::string(value, valueLen) : std::string());
  }
  return out;
}

std::optional<Node> Node::parent() const {
  if (!node_) return std::nullopt;
  myhtml_tree_node_t* p = myhtml_node_parent(asNode(node_));
  if (!p || !isElement(p)) return std::nullopt;
  return Node(p, doc_);
}

std::vector<Node> Node::children() const {
  std::vector<Node> out;
  if (!node_) return out;
  for (myhtml_tree_node_t* c = myhtml_node_child(asNode(node_)); c; c = myhtml_node_next(c)) {
    if (isElement(c) || isText(c)) out.push_back(Node(c, doc_));
  }
  return out;
}

std::string Node::text() const {
  if (!node_) return {};
  if (isText(asNode(node_))) return nodeText(asNode(node_));
  std::string out;
  forEachDescendant(asNode(node_), [&](myhtml_tree_node_t* n) {
    if (isText(n)) out += nodeText(n);
  });
  return out;
}

std::vector<std::string> Node::textNodes() const {
  std::vector<std::string> out;
  if (!node_) return out;
  if (isText(asNode(node_))) {
    out.push_back(nodeText(asNode(node_)));
    return out;
  }
  forEachDescendant(asNode(node_), [&](myhtml_tree_node_t* n) {
    if (isText(n)) out.push_back(nodeText(n));
  });
  return out;
}

std::string Node::innerHtml() const {
  std::string out;
  if (!node_) return out;
  for (myhtml_tree_node_t* c = myhtml_node_child(asNode(node_)); c; c = myhtml_node_next(c)) {
    writeMarkup(out, doc_->impl_->tree, c);
  }
  return out;
}

}  // namespace kestrune::html
