// The document node tree: typed defaults, value checks, attribute and child operations, the map
// form and the display text.
#include "oudia/oud_box.h"

#include "support/expect_error.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrune::oudia {
namespace {

std::vector<std::string> keys(const OudBox& node) {
  std::vector<std::string> out;
  for (const auto& a : node.attributes()) out.push_back(a.key);
  return out;
}

std::string text(const std::optional<AttrValue>& v) { return v ? std::get<std::string>(*v) : "<none>"; }

using Keys = std::vector<std::string>;

TEST(TypedNodes, DefaultsFollowGivenAttributes) {
  EXPECT_EQ(keys(Eki()), (Keys{"Ekimei", "Ekijikokukeisiki", "Ekikibo"}));
  Eki plain;
  EXPECT_EQ(text(plain.getAttr("Ekimei")), "");
  EXPECT_EQ(text(plain.getAttr("Ekijikokukeisiki")), "Jikokukeisiki_Hatsu");
  EXPECT_EQ(text(plain.getAttr("Ekikibo")), "Ekikibo_Ippan");

  Eki given({{"Ekikibo", {"Ekikibo_Syuyou"}}, {"Ekimei", {"東京"}}});
  EXPECT_EQ(keys(given), (Keys{"Ekikibo", "Ekimei", "Ekijikokukeisiki"}));
  EXPECT_EQ(text(given.getAttr("Ekimei")), "東京");
  EXPECT_EQ(text(given.getAttr("Ekikibo")), "Ekikibo_Syuyou");

  EXPECT_EQ(keys(Ressyasyubetsu()), (Keys{"Syubetsumei", "DiagramSenStyle"}));
  EXPECT_EQ(text(Ressyasyubetsu().getAttr("DiagramSenStyle")), "SenStyle_Jissen");
  DispProp disp;
  EXPECT_EQ(keys(disp), (Keys{"DiaEkimeiFont", "DiaJikokuFont", "CommentFont"}));
  const MapValue font = std::get<MapValue>(*disp.getAttr("CommentFont"));
  EXPECT_EQ(font.entries, (boost::json::object{{"Facename", "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"}}));
  EXPECT_TRUE(keys(OuDia()).empty());
  EXPECT_TRUE(keys(Ressya()).empty());
}

TEST(TypedNodes, FactoryPicksClassByExactName) {
  struct Case {
    const char* type;
    bool typed;
  };
  for (const Case& c : {Case{"OuDia", true}, Case{"Eki", true}, Case{"Ressyasyubetsu", true}, Case{"DispProp", true},
                        Case{"Ressya", true}, Case{"eki", false}, Case{"Rosen", false}}) {
    auto node = OudData(c.type);
    EXPECT_EQ(node->type(), c.type);
    bool isTyped = dynamic_cast<OuDia*>(node.get()) || dynamic_cast<Eki*>(node.get()) ||
                   dynamic_cast<Ressyasyubetsu*>(node.get()) || dynamic_cast<DispProp*>(node.get()) ||
                   dynamic_cast<Ressya*>(node.get());
    EXPECT_EQ(isTyped, c.typed) << c.type;
  }
  // The train rule applies to constructor attributes too.
  auto train = OudData("Ressya", {{"EkiJikoku", {"1;630,2"}}});
  EXPECT_NE(std::dynamic_pointer_cast<EkiJikoku>(std::get<ValuePtr>(*train->getAttr("EkiJikoku"))), nullptr);
}

TEST(Attributes, AppendSetAndRemove) {
  OudBox box("Rosen");
  box.appendAttr("a", nullptr);
  box.appendAttr("a", boost::json::value());
  EXPECT_TRUE(box.attributes().empty());
  EXPECT_FALSE(box.getAttr("a"));
  EXPECT_TRUE(box.getAttrList("a").empty());

  box.appendAttr("a", "1");
  box.appendAttr("b", "x");
  box.appendAttr("a", "2");
  EXPECT_EQ(keys(box), (Keys{"a", "b"}));
  EXPECT_EQ(box.getAttrList("a").size(), 2u);
  EXPECT_EQ(text(box.getAttr("a")), "1");

  const AttrList& live = box.getAttrList("b");
  box.setAttr("b", "y");  // existing key keeps its place
  box.setAttr("c", "z");  // new key at the end
  EXPECT_EQ(keys(box), (Keys{"a", "b", "c"}));
  EXPECT_EQ(std::get<std::string>(live.at(0)), "y");

  box.setAttrList("a", std::vector<AttrInput>{});
  EXPECT_EQ(keys(box), (Keys{"a", "b", "c"}));  // the key stays, with no values
  EXPECT_FALSE(box.getAttr("a"));
  box.setAttrList("a", boost::json::array{"p", boost::json::object{{"k", "v"}}});
  EXPECT_EQ(keys(box), (Keys{"a", "b", "c"}));
  EXPECT_EQ(std::get<MapValue>(box.getAttrList("a")[1]).entries, (boost::json::object{{"k", "v"}}));

  box.setAttr("b", nullptr);
  EXPECT_EQ(keys(box), (Keys{"a", "c"}));
  box.setAttrList("c", nullptr);
  EXPECT_EQ(keys(box), (Keys{"a"}));
  EXPECT_THROW(box.setAttr("b", nullptr), Error);
  EXPECT_THROW(box.setAttrList("b", boost::json::value()), Error);

  // The attribute operation reads, and sets with chaining.
  box.attr("x", "1").attr("y", "2");
  EXPECT_EQ(text(box.attr("y")), "2");
  box.attr(boost::json::array{"x", "3"});
  EXPECT_EQ(text(box.attr("x")), "3");
}

// Nodes with many keys are searched through an index: reading, setting, removing and adding keys
// back keep the same order and values as in a small node, typed defaults included.
TEST(Attributes, ManyKeysKeepOrderThroughEveryOperation) {
  for (int extra : {0, 40}) {
    Eki node;  // typed defaults Ekimei, Ekijikokukeisiki, Ekikibo
    Keys expected;
    for (int i = 0; i < extra; ++i) {
      const std::string key = "K" + std::to_string(i);
      node.appendReadAttr(key, "v");
      expected.push_back(key);
    }
    node.appendReadAttr("Ekikibo", "Ekikibo_Syuyou");  // a default read: it moves ahead of the others
    expected.push_back("Ekikibo");
    node.appendReadAttr("Ekikibo", "Ekikibo_Ippan");  // read again: one more value, same place
    node.appendReadAttr("Ekimei", "東京");            // the first untouched default itself
    expected.push_back("Ekimei");
    node.appendReadAttr("Z", "z");  // still ahead of the one default left
    expected.push_back("Z");
    expected.push_back("Ekijikokukeisiki");
    EXPECT_EQ(keys(node), expected) << extra;
    EXPECT_EQ(node.getAttrList("Ekikibo").size(), 2u);
    EXPECT_EQ(text(node.getAttr("Ekimei")), "東京");

    node.setAttr("Ekimei", nullptr);
    std::erase(expected, "Ekimei");
    EXPECT_FALSE(node.getAttr("Ekimei"));
    node.appendAttr("Ekimei", "新橋");  // back at the end
    expected.push_back("Ekimei");
    node.appendReadAttr("Y", "y");  // ahead of the untouched default, not of the key set since
    expected.insert(std::find(expected.begin(), expected.end(), "Ekijikokukeisiki"), "Y");
    if (extra > 0) {
      node.setAttr("K3", "w");
      EXPECT_EQ(text(node.getAttr("K3")), "w");
      EXPECT_EQ(text(node.getAttr("K39")), "v");
    }
    EXPECT_EQ(keys(node), expected) << extra;
    EXPECT_EQ(text(node.getAttr("Ekimei")), "新橋");
    EXPECT_FALSE(node.getAttr("absent"));
  }
}

// Runs `op` and checks that it throws an Error of `kind` with `message` and leaves the node as it was.
template <class Op>
void expectRejected(OudBox& node, ErrorKind kind, const std::string& message, Op op, const char* what) {
  const std::string before = json::writeOneLine(toDict(node), false);
  EXPECT_ERROR(op(), kind, message) << what;
  EXPECT_EQ(json::writeOneLine(toDict(node), false), before) << what;
}

TEST(Attributes, RejectedValuesLeaveTheNodeUnchanged) {
  const std::string invalid = "不正な値です";
  auto eki = OudData("Eki");
  eki->setAttrList("Ekimei", boost::json::array{"A", "B"});
  expectRejected(
      *eki, ErrorKind::input, invalid, [&] { eki->setAttr("Ekimei", boost::json::value(5)); }, "number");
  expectRejected(
      *eki, ErrorKind::input, invalid, [&] { eki->appendAttr("Ekimei", boost::json::array{"x"}); }, "list");
  expectRejected(
      *eki, ErrorKind::input, invalid,
      [&] {
        eki->setAttrList("Ekimei", boost::json::array{"C", nullptr});
      },
      "none in list");
  expectRejected(
      *eki, ErrorKind::input, invalid,
      [&] {
        eki->setAttrList("Ekimei", boost::json::array{"C", true});
      },
      "bool in list");
  expectRejected(
      *eki, ErrorKind::input, kListOnlyMessage, [&] { eki->setAttrList("Ekimei", boost::json::value("C")); },
      "not a list");
  expectRejected(
      *eki, ErrorKind::input, kAttrFormMessage,
      [&] {
        eki->attr(boost::json::array{"Ekimei", "C", "D"});
      },
      "group of 3");
  expectRejected(
      *eki, ErrorKind::input, kAttrFormMessage, [&] { eki->attr(boost::json::array{"Ekimei"}); }, "group of 1");
  expectRejected(
      *eki, ErrorKind::internal, kTypeAssignMessage, [&] { eki->setType("Ressya"); }, "type");

  // The error carries key and value; a train node's error carries the value only.
  if (const auto e = THROWN_ERROR(InvalidValueError, eki->appendAttr("Ekimei", boost::json::value(5)))) {
    EXPECT_EQ(e->key(), std::optional<std::string>("Ekimei"));
    EXPECT_EQ(e->valueText(), "5");
  }
  auto train = OudData("Ressya");
  train->setAttr("Syubetsu", "0");
  expectRejected(
      *train, ErrorKind::input, invalid, [&] { train->setAttr("Syubetsu", boost::json::value(5)); }, "train number");
  if (const auto e = THROWN_ERROR(InvalidValueError, train->appendAttr("Bikou", boost::json::value(1.5)))) {
    EXPECT_FALSE(e->key().has_value());
    EXPECT_EQ(e->valueText(), "1.5");
  }
  // A number cannot become a station-time or operation value; a list of entries can.
  EXPECT_THROW(train->setAttr("EkiJikoku", boost::json::value(5)), Error);
  EXPECT_THROW(train->setAttr("Operation0B", boost::json::value(5)), Error);
  const Keys trainKeys = keys(*train);
  EXPECT_EQ(std::count(trainKeys.begin(), trainKeys.end(), "EkiJikoku"), 0);
  train->setAttrList("EkiJikoku", boost::json::array{boost::json::array{boost::json::object{{"stopType", 1}}}});
  train->setAttr("Operation0B", "5/$0,5/$1");
  EXPECT_EQ(std::get<ValuePtr>(*train->getAttr("EkiJikoku"))->toOudValue(2), "1");
  EXPECT_EQ(std::get<ValuePtr>(*train->getAttr("Operation0B"))->toOudValue(2), "5/$0,5/$1");
}

TEST(Children, IdentityAndParentRule) {
  auto first = OudData("Dia");
  auto second = OudData("Dia");
  auto child = OudData("Kudari");
  auto twin = OudData("Kudari");
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_THROW(child->setParent(first), Error);

  first->appendChild(child);
  EXPECT_EQ(child->parent(), first);
  EXPECT_TRUE(first->hasChild(child));
  EXPECT_FALSE(first->hasChild(twin));  // equal content, other object
  EXPECT_THROW(first->removeChild(twin), Error);
  EXPECT_EQ(first->getChild("Kudari"), child);
  EXPECT_EQ(first->getChild("Nobori"), nullptr);

  second->appendChild(child);  // still listed by the first
  EXPECT_EQ(child->parent(), second);
  EXPECT_TRUE(first->hasChild(child));
  child->setParent(first);  // allowed: the first lists it
  EXPECT_EQ(child->parent(), first);
  EXPECT_ERROR(child->setParent(OudData("Dia")), ErrorKind::internal, kParentAssignMessage);

  first->removeChild(child);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_FALSE(first->hasChild(child));
  EXPECT_EQ(child->type(), "Kudari");  // still usable by its holder

  first->appendChildList({twin, child, twin});
  EXPECT_EQ(first->getChildList("Kudari"), (std::vector<std::shared_ptr<OudBox>>{twin, child, twin}));
  first->removeChildList({twin, child});
  EXPECT_EQ(first->children(), (std::vector<std::shared_ptr<OudBox>>{twin}));
}

TEST(MapForm, GroupsChildrenByTypeAndBuildsTypedNodes) {
  auto root = OudData("OuDia");
  root->setAttr("FileType", "x");
  for (const char* t : {"A", "B", "A"}) {
    auto c = OudData(t);
    c->setAttr("n", t);
    root->appendChild(c);
  }
  boost::json::object map = toDict(*root);
  EXPECT_EQ(json::writeOneLine(map, false),
            R"({"@FileType": ["x"], "A": [{"@n": ["A"]}, {"@n": ["A"]}], "B": [{"@n": ["B"]}]})");
  auto back = fromDict(map);
  EXPECT_NE(dynamic_cast<OuDia*>(back.get()), nullptr);
  ASSERT_EQ(back->children().size(), 3u);
  EXPECT_EQ(back->children()[0]->type(), "A");
  EXPECT_EQ(back->children()[1]->type(), "A");
  EXPECT_EQ(back->children()[2]->type(), "B");
  EXPECT_EQ(back->children()[2]->parent(), back);

  // Typed defaults come first whatever the map's order; the map's values replace them in place.
  auto doc = fromDict(json::parse(R"({"DispProp": [{"@JikokuhyouFont": [{"Facename": "A"}],
      "@CommentFont": [{"Facename": "B"}]}], "Eki": [{"@Ekikibo": ["Ekikibo_Syuyou"], "@Ekimei": ["X"]}]})")
                          .as_object());
  EXPECT_EQ(keys(*doc->getChild("DispProp")),
            (Keys{"DiaEkimeiFont", "DiaJikokuFont", "CommentFont", "JikokuhyouFont"}));
  EXPECT_EQ(std::get<MapValue>(*doc->getChild("DispProp")->getAttr("CommentFont")).entries,
            (boost::json::object{{"Facename", "B"}}));
  EXPECT_EQ(keys(*doc->getChild("Eki")), (Keys{"Ekimei", "Ekijikokukeisiki", "Ekikibo"}));

  // Train values come back as their element lists.
  auto trains =
      fromDict(json::parse(R"({"Ressya": [{"@EkiJikoku": ["1;630/631$2"], "@Operation1A": ["a,b"]}]})").as_object());
  EXPECT_EQ(json::writeOneLine(toDict(*trains), false),
            R"({"Ressya": [{"@EkiJikoku": [[{"stopType": 1, "dep": "631", "arr": "630", "platformIndex": 2}]], )"
            R"("@Operation1A": [["a", "b"]]}]})");

  for (const char* bad : {R"({"@Rosenmei": "A"})", R"({"Rosen": {"@Rosenmei": ["A"]}})", R"({"Rosen": ["A"]})"})
    EXPECT_THROW(fromDict(json::parse(bad).as_object()), Error) << bad;
}

TEST(DisplayText, FoldsOneLineListsOnce) {
  auto root = fromDict(json::parse(R"({"@One": ["a"], "@Two": ["a", "b"], "@None": [],
      "Ressya": [{"@Operation0A": ["x"]}]})")
                           .as_object());
  EXPECT_EQ(toDisplayText(*root),
            "{\n"
            "  \"@One\": [\"a\"],\n"
            "  \"@Two\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"@None\": [],\n"
            "  \"Ressya\": [\n"
            "    {\n"
            "      \"@Operation0A\": [\n"
            "        [\"x\"]\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace kestrune::oudia
