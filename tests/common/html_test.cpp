#include "text/html.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

namespace html = kestrune::html;
using kestrune::ErrorKind;

namespace {

const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>時刻表</title></head>
<body>
<div class="a" id="first">
  <p class="x">one</p>
  <p>two <b>bold</b></p>
  <span><p class="x deep">three</p></span>
</div>
<div class="a b" id="second"><p>four</p><!-- note --><p class="x">five</p></div>
<ul><li data-sf="1" data-tx="A&amp;B" title=t>十一</li><li>十二</li></ul>
</body></html>)";

std::vector<std::string> texts(const std::vector<html::Node>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.text());
  return out;
}

TEST(Html, SelectorsGiveDocumentOrder) {
  const auto doc = html::Document::parse(kPage);
  using V = std::vector<std::string>;
  // Position counts elements within their own parent. For "div p:last-child", "three" is the sole
  // child of its span and "five" ends the second div, while "two bold" is followed by the span and
  // drops out.
  const struct {
    const char* selector;
    V expected;
  } cases[] = {
      {"div p", {"one", "two bold", "three", "four", "five"}},
      {"div.a > p", {"one", "two bold", "four", "five"}},  // child combinator skips the span's p
      {".x", {"one", "three", "five"}},
      {"p.x.deep", {"three"}},
      {"div.b p:first-child", {"four"}},
      {"div p:last-child", {"three", "five"}},
      {"li:first-child, li:last-child", {"十一", "十二"}},
      // A comma list keeps document order and lists a node once.
      {"#second p, #first p.x, p.x", {"one", "three", "four", "five"}},
      {"body > div:last-child p", {}},  // the last child of body is the ul
      {"table", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(doc.select(c.selector)), c.expected) << c.selector;
  }
}

TEST(Html, SelectFromANodeLooksOnlyBelowIt) {
  const auto doc = html::Document::parse(kPage);
  const auto second = doc.selectFirst("#second");
  ASSERT_TRUE(second);
  EXPECT_EQ(texts(second->select("p")), (std::vector<std::string>{"four", "five"}));
  EXPECT_TRUE(second->select("div").empty());  // not itself
  EXPECT_TRUE(second->select(".a").empty());
  EXPECT_EQ(texts(second->select("p:last-child")), (std::vector<std::string>{"five"}));
  EXPECT_EQ(texts(doc.selectFirst("#first")->select(".x")), (std::vector<std::string>{"one", "three"}));
  // Ancestors above the scope still take part in matching.
  EXPECT_EQ(texts(second->select("body div p.x")), (std::vector<std::string>{"five"}));
  EXPECT_FALSE(doc.selectFirst("nothing"));
}

// The program's own selectors are fixed: one that cannot be read is a fault of the program.
TEST(Html, BadSelectorIsAnInternalError) {
  const auto doc = html::Document::parse(kPage);
  for (const char* bad : {"p[", "div >", "", " ", "::::", "a,", ".", "p:nosuch"}) {
    EXPECT_ERROR(doc.select(bad), ErrorKind::internal, ::testing::_) << bad;
  }
}

TEST(Html, NodeAccess) {
  const auto doc = html::Document::parse(kPage);
  EXPECT_EQ(doc.root().tag(), "html");

  const auto li = doc.selectFirst("li");
  ASSERT_TRUE(li);
  EXPECT_EQ(li->tag(), "li");
  EXPECT_EQ(li->attr("data-tx"), "A&B");
  // Names are looked up without regard to case. Values come back decoded, a missing attribute is
  // empty rather than an empty string, and the full list keeps the order of the source.
  EXPECT_EQ(li->attr("DATA-SF"), "1");
  EXPECT_FALSE(li->attr("href"));
  EXPECT_EQ(li->attributes(),
            (std::vector<std::pair<std::string, std::string>>{{"data-sf", "1"}, {"data-tx", "A&B"}, {"title", "t"}}));

  const auto ul = li->parent();
  ASSERT_TRUE(ul);
  EXPECT_EQ(ul->tag(), "ul");
  EXPECT_EQ(ul->parent()->tag(), "body");
  // The html element is the top of what a caller can reach, so a walk up through parent() ends
  // here.
  EXPECT_FALSE(doc.root().parent());

  // Children: elements and text, not comments.
  const auto second = doc.selectFirst("#second");
  std::vector<std::string> tags;
  for (const auto& c : second->children()) tags.push_back(c.tag());
  EXPECT_EQ(tags, (std::vector<std::string>{"p", "p"}));

  // The ">" leaves out the p inside the span, so index 1 is "two bold". Its text child shows up
  // with the tag "-text" and keeps the space before the b element.
  const auto two = doc.select("#first > p")[1];
  const auto kids = two.children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].tag(), "-text");
  EXPECT_EQ(kids[0].text(), "two ");
  EXPECT_EQ(kids[1].tag(), "b");
}

TEST(Html, TextTextNodesAndInnerHtml) {
  const auto doc = html::Document::parse(
      "<div class=\"ek-onetrain-title-inner\">\n  <span>快速</span> 東京 &amp; 新宿 &lt;行&gt; \n</div>"
      "<table><tr><td class=\"td-station-name\"><a href=\"/s?a=1&amp;b=2\">東京<br>(地下)</a> &amp; 1&lt;2</td>"
      "</tr></table>");
  const auto title = doc.selectFirst(".ek-onetrain-title-inner");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "\n  快速 東京 & 新宿 <行> \n");
  // White-space-only text nodes count.
  EXPECT_EQ(title->textNodes(), (std::vector<std::string>{"\n  ", "快速", " 東京 & 新宿 <行> \n"}));
  // Text is decoded but inner HTML is escaped again, so the same characters read as <行> above and
  // as &lt;行&gt; here.
  EXPECT_EQ(title->innerHtml(), "\n  <span>快速</span> 東京 &amp; 新宿 &lt;行&gt; \n");

  const auto a = doc.selectFirst(".td-station-name > a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->innerHtml(), "東京<br>(地下)");
  EXPECT_EQ(a->parent()->innerHtml(), "<a href=\"/s?a=1&amp;b=2\">東京<br>(地下)</a> &amp; 1&lt;2");
}

// Inner HTML is written from the parsed tree, not copied from the source: <br/> turns into <br>
// and src=x gains quotes. A double quote is escaped inside an attribute but left alone in text,
// and the contents of scripts and comments pass unchanged. The source &amp;nbsp; must stay as it
// is, since decoding it twice would make a space of it.
TEST(Html, InnerHtmlKeepsCharactersOtherThanMarkup) {
  const struct {
    const char* body;
    const char* inner;
  } cases[] = {
      // A no-break space stays a character (so white-space trimming can remove it).
      {"1番線&nbsp;", "1番線\u00A0"},
      {"&amp;nbsp; \"q\" 'r'", "&amp;nbsp; \"q\" 'r'"},
      {"<a title='a\"b' href=\"x?a=1&b=2\">t</a>", "<a title=\"a&quot;b\" href=\"x?a=1&amp;b=2\">t</a>"},
      {"a<br/>b<img src=x><p></p>", "a<br>b<img src=\"x\"><p></p>"},
      {"<script>if (a<b && c) {}</script><!-- c&d -->", "<script>if (a<b && c) {}</script><!-- c&d -->"},
      {"<b><i>x</i>y</b>z", "<b><i>x</i>y</b>z"},
  };
  for (const auto& c : cases) {
    const auto doc = html::Document::parse(std::string("<div id=t>") + c.body + "</div>");
    EXPECT_EQ(doc.selectFirst("#t")->innerHtml(), c.inner) << c.body;
  }
}

// A page is read in pieces: characters, tags and attributes cut at a piece's end come out whole.
TEST(Html, LargePagesReadWhole) {
  std::string page = "<div class=\"a\">";
  for (int i = 0; i < 3000; ++i)
    page += "<p title=\"東京" + std::to_string(i) + "\">東京駅" + std::to_string(i) + "</p>";
  page += "</div>";
  ASSERT_GT(page.size(), 100000u);
  const auto doc = html::Document::parse(page);
  const auto ps = doc.select(".a > p");
  ASSERT_EQ(ps.size(), 3000u);
  for (size_t i = 0; i < ps.size(); ++i) {
    ASSERT_EQ(ps[i].text(), "東京駅" + std::to_string(i));
    ASSERT_EQ(ps[i].attr("title"), "東京" + std::to_string(i));
  }
}

// Past the depth bound the page is refused, however the nesting is made (elements left open,
// formatting elements); a cancel is seen while a page is read.
TEST(Html, NestingPastTheBoundIsRefused) {
  const auto nested = [](const std::string& open, int count) {
    std::string page = "<html><body>";
    for (int i = 0; i < count; ++i) page += open;
    return page + "x";
  };
  // html and body are two of the open elements.
  const auto deepest = html::Document::parse(nested("<div>", html::kMaxDepth - 2));
  EXPECT_EQ(deepest.select("div").size(), static_cast<size_t>(html::kMaxDepth - 2));
  const std::string message = "HTML の入れ子が深すぎます (上限 " + std::to_string(html::kMaxDepth) + " 段)";
  for (const char* open : {"<div>", "<span>", "<b>", "<div><p>"}) {
    EXPECT_ERROR(html::Document::parse(nested(open, html::kMaxDepth - 1)), kestrune::ErrorKind::service, message)
        << open;
  }
  EXPECT_ERROR(html::Document::parse(nested("<div>", 200000)), kestrune::ErrorKind::service, message);

  kestrune::cancel::Token stop;
  stop.request();
  EXPECT_ERROR(html::Document::parse("<p>x</p>", &stop), kestrune::ErrorKind::cancelled, ::testing::_);
}

TEST(Html, DocumentsAreIndependentAndMovable) {
  std::vector<html::Document> docs;
  // Documents are moved into the vector and may change place again as it grows, yet each must
  // still find its own paragraph afterwards.
  for (int i = 0; i < 3; ++i) docs.push_back(html::Document::parse("<p>" + std::to_string(i) + "</p>"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(docs[i].selectFirst("p")->text(), std::to_string(i));

  const auto empty = html::Document::parse("");
  // Even empty input gets an html root, so callers can ask for root() without checking first.
  EXPECT_EQ(empty.root().tag(), "html");
  EXPECT_TRUE(empty.select("p").empty());
  // A default-made node belongs to no document; searching it gives an empty list.
  EXPECT_TRUE(html::Node().select("p").empty());
}

}  // namespace
