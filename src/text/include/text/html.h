#pragma once
// A small HTML document with CSS-selector queries, over Modest. Input must be UTF-8 (decode other
// encodings first, see encoding.h). A Node is a handle that is valid while its Document lives.
// A Document is used by one thread at a time; documents on different threads are independent.
#include "common/cancel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::html {

// The deepest nesting of elements a page may have (real pages stay far below it).
inline constexpr int kMaxDepth = 512;

class Document;

class Node {
 public:
  Node() = default;

  explicit operator bool() const { return node_ != nullptr; }
  std::string tag() const;  // lower-case tag name; "-text" for a text node

  // Descendants matching a CSS selector list (descendant and child combinators, classes,
  // :first-child, :last-child, comma lists), in document order, each node once. The selector is
  // matched in the whole document, so its combinators may reach above this node ("body div p"
  // from a div finds that div's paragraphs); the node itself is never part of the result.
  // Throws kestrune::Error (kind internal) on a selector that cannot be parsed (including an
  // empty one, a dangling combinator and an unknown pseudo-class).
  std::vector<Node> select(std::string_view selector) const;
  std::optional<Node> selectFirst(std::string_view selector) const;

  std::optional<std::string> attr(std::string_view name) const;  // name matched without case
  // All attributes in their order: (name, value).
  std::vector<std::pair<std::string, std::string>> attributes() const;
  std::optional<Node> parent() const;  // the parent element; none above <html>
  std::vector<Node> children() const;  // element and text children, in order (no comments)

  std::string text() const;  // all text inside, concatenated, untrimmed (a text node: its text)
  // The text nodes among the descendants, in document order (each one's text), white-space-only
  // nodes included. For a text node: its own text.
  std::vector<std::string> textNodes() const;
  // The content rendered back as HTML text: child tags as tags, "&", "<", ">" in text as
  // "&amp;", "&lt;", "&gt;"; every other character as it is (U+00A0 stays a character). Attribute
  // values in double quotes with "&", "<", ">", '"' as entities; void elements without an end
  // tag; comments kept; text of script and style as it stands.
  std::string innerHtml() const;

 private:
  friend class Document;
  Node(void* node, const Document* doc) : node_(node), doc_(doc) {}
  void* node_ = nullptr;  // myhtml_tree_node_t*
  const Document* doc_ = nullptr;
};

class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Parses UTF-8 HTML text. Throws kestrune::Error (kind service) for a page whose elements nest
  // deeper than kMaxDepth (the parser's work for each tag grows with the depth, so that a page of
  // a few MB of nested tags would take minutes), and as cancel::Token::checkpoint does when
  // `cancel` is asked while the page is read.
  static Document parse(std::string_view utf8, const cancel::Token* cancel = nullptr);

  Node root() const;  // the <html> element
  std::vector<Node> select(std::string_view selector) const { return root().select(selector); }
  std::optional<Node> selectFirst(std::string_view selector) const { return root().selectFirst(selector); }

  struct Impl;

 private:
  Document();
  std::unique_ptr<Impl> impl_;
  friend class Node;
};

}  // namespace kestrune::html
