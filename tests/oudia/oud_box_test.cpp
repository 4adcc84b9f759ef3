// The document node tree: typed defaults, the order of keys as the program and the reader set
// them, the train's value rule, and children.
#include "oudia/oud_box.h"

#include "oudia/oud_text.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

namespace kestrune::oudia {
namespace {

using Keys = std::vector<std::string>;

// The values of `key` (none for an absent key).
std::vector<const Value*> valuesOf(const OudBox& node, std::string_view key) {
  std::vector<const Value*> out;
  for (const auto& a : node.attributes())
    if (a.key == key)
      for (const Value& v : a.values) out.push_back(&v);
  return out;
}

Keys keys(const OudBox& node) {
  Keys out;
  for (const auto& a : node.attributes()) out.push_back(a.key);
  return out;
}

TEST(TypedNodes, DefaultsAndTheProgramsValues) {
  EXPECT_EQ(keys(Eki()), (Keys{"Ekimei", "Ekijikokukeisiki", "Ekikibo"}));
  EXPECT_EQ(Eki().text("Ekijikokukeisiki"), "Jikokukeisiki_Hatsu");
  EXPECT_EQ(Eki().text("Ekikibo"), "Ekikibo_Ippan");
  EXPECT_EQ(keys(Ressyasyubetsu()), (Keys{"Syubetsumei", "DiagramSenStyle"}));
  EXPECT_EQ(Ressyasyubetsu().text("DiagramSenStyle"), "SenStyle_Jissen");
  DispProp disp;
  EXPECT_EQ(keys(disp), (Keys{"DiaEkimeiFont", "DiaJikokuFont", "CommentFont"}));
  ASSERT_NE(disp.first("CommentFont")->map(), nullptr);
  EXPECT_EQ(disp.first("CommentFont")->map()->entries,
            (boost::json::object{{"Facename", "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"}}));
  EXPECT_TRUE(keys(OuDia()).empty());
  EXPECT_TRUE(keys(Ressya()).empty());

  // A value set by the program replaces a default in its place; a new key goes at the end; an
  // empty list keeps the key without values.
  Eki eki;
  eki.setAttr("Ekikibo", "Ekikibo_Syuyou");
  eki.setAttr("DownMain", std::string("0"));
  eki.setAttrList("Ekimei", {});
  EXPECT_EQ(keys(eki), (Keys{"Ekimei", "Ekijikokukeisiki", "Ekikibo", "DownMain"}));
  EXPECT_EQ(eki.text("Ekikibo"), "Ekikibo_Syuyou");
  EXPECT_EQ(eki.first("Ekimei"), nullptr);
  EXPECT_TRUE(valuesOf(eki, "Ekimei").empty());
  EXPECT_TRUE(valuesOf(eki, "absent").empty());
  eki.setAttrList("Ekimei", {"A", MapValue(boost::json::object{{"k", "v"}})});
  ASSERT_EQ(valuesOf(eki, "Ekimei").size(), 2u);
  EXPECT_EQ(eki.text("Ekimei"), "A");
  EXPECT_FALSE(valuesOf(eki, "Ekimei")[1]->isText());
  EXPECT_EQ(valuesOf(eki, "Ekimei")[1]->text(), "");
}

TEST(TypedNodes, FactoryPicksClassByExactName) {
  struct Case {
    const char* type;
    bool typed;
  };
  for (const Case& c : {Case{"Eki", true}, Case{"Ressyasyubetsu", true}, Case{"DispProp", true}, Case{"Ressya", true},
                        Case{"eki", false}, Case{"Rosen", false}, Case{"OuDia", false}}) {
    auto node = makeNode(c.type);
    EXPECT_EQ(node->type(), c.type);
    const bool isTyped = dynamic_cast<Eki*>(node.get()) || dynamic_cast<Ressyasyubetsu*>(node.get()) ||
                         dynamic_cast<DispProp*>(node.get()) || dynamic_cast<Ressya*>(node.get());
    EXPECT_EQ(isTyped, c.typed) << c.type;
  }
}

// Reading keeps the text's order, ahead of the defaults the text lacks; nodes of many keys are
// searched through an index, which the reader's insertions and the program's values keep whole.
TEST(Attributes, ManyKeysKeepOrderThroughReadingAndSetting) {
  for (int extra : {0, 40}) {
    SCOPED_TRACE(extra);
    std::string text = "Eki.\n";
    Keys expected;
    for (int i = 0; i < extra; ++i) {
      text += "K" + std::to_string(i) + "=v\n";
      expected.push_back("K" + std::to_string(i));
    }
    // A default read moves ahead of the others; read again it gets one more value; the first
    // untouched default itself; then a new key, still ahead of the default left.
    text += "Ekikibo=Ekikibo_Syuyou\nEkikibo=Ekikibo_Ippan\nEkimei=東京\nZ=z\n.";
    for (const char* k : {"Ekikibo", "Ekimei", "Z", "Ekijikokukeisiki"}) expected.push_back(k);
    auto root = fromOud(text);
    OudBox& eki = *root->children().at(0);
    EXPECT_EQ(keys(eki), expected);
    EXPECT_EQ(valuesOf(eki, "Ekikibo").size(), 2u);
    EXPECT_EQ(eki.text("Ekimei"), "東京");

    eki.setAttr("Ekimei", "新橋");
    eki.setAttr("New", "n");
    expected.push_back("New");
    if (extra > 0) {
      eki.setAttr("K3", "w");
      EXPECT_EQ(eki.text("K3"), "w");
      EXPECT_EQ(eki.text("K39"), "v");
    }
    EXPECT_EQ(keys(eki), expected);
    EXPECT_EQ(eki.text("Ekimei"), "新橋");
    EXPECT_EQ(eki.text("Ekijikokukeisiki"), "Jikokukeisiki_Hatsu");
    EXPECT_EQ(eki.first("absent"), nullptr);
  }
}

// A train's station-time text must read as station times, set by the program or read from a file;
// a refused value leaves the node as it was. Other keys and other nodes take any text.
TEST(Attributes, TrainStationTimesMustRead) {
  for (const char* good : {"1;630/631$1,,2,0;$-", ""}) {
    Ressya train;
    train.setAttr("EkiJikoku", good);
    EXPECT_EQ(train.text("EkiJikoku"), good);
  }
  struct Bad {
    const char* text;
    const char* message;
  };
  for (const Bad& c :
       {Bad{"1;6/3/0", "駅時刻を読めません: '1;6/3/0'"}, Bad{"1;600,x;700", "駅時刻を読めません: 'x;700'"},
        Bad{"1;600$y", "駅時刻を読めません: '1;600$y'"}}) {
    Ressya train;
    train.setAttr("EkiJikoku", "1;600");
    EXPECT_ERROR(train.setAttr("EkiJikoku", c.text), ErrorKind::input, c.message);
    EXPECT_ERROR(train.setAttrList("EkiJikoku", {"1;700", c.text}), ErrorKind::input, c.message);
    EXPECT_EQ(train.text("EkiJikoku"), "1;600") << c.text;
    EXPECT_ERROR(fromOud(std::string("Ressya.\n\nEkiJikoku=") + c.text + "\n."), ErrorKind::input,
                 std::string("3 行目: ") + c.message);
  }
  Ressya train;
  train.setAttr("Operation0B", "x;y/z");
  OudBox other("Eki");
  other.setAttr("EkiJikoku", "x;600");
  EXPECT_EQ(other.text("EkiJikoku"), "x;600");
}

TEST(Children, OwnedInOrderAndFoundByType) {
  OudBox dia("Dia");
  OudBox& down = dia.appendChild(std::make_unique<OudBox>("Kudari"));
  Ressya& train = down.appendChild(std::make_unique<Ressya>());
  train.setAttr("Ressyabangou", "1M");
  dia.appendChild(std::make_unique<OudBox>("Nobori"));
  OudBox& second = dia.appendChild(std::make_unique<OudBox>("Kudari"));
  ASSERT_EQ(dia.children().size(), 3u);
  EXPECT_EQ(dia.child("Kudari"), &down);
  EXPECT_EQ(dia.child("Ressya"), nullptr);
  EXPECT_EQ(dia.childList("Kudari"), (std::vector<const OudBox*>{&down, &second}));
  EXPECT_EQ(dia.children()[1]->type(), "Nobori");
  EXPECT_EQ(down.child("Ressya")->text("Ressyabangou"), "1M");
}

TEST(Children, DeepTreeIsFreedWithoutRecursion) {
  // Far deeper than any stack allows a recursive destructor to go.
  auto root = std::make_unique<OuDia>();
  OudBox* node = root.get();
  for (int i = 0; i < 200000; ++i) node = &node->appendChild(std::make_unique<OudBox>("N"));
  root.reset();
  SUCCEED();
}

}  // namespace
}  // namespace kestrune::oudia
