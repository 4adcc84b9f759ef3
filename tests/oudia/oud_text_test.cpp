// The OuDia text form: writing in both versions and reading back.
#include "oudia/oud_text.h"

#include "support/expect_error.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrune::oudia {
namespace {

std::shared_ptr<OudBox> fixtureDocument() {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/oudia/document.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return fromDict(json::parse(ss.str()).as_object());
}

std::string text(const std::optional<AttrValue>& v) { return v ? std::get<std::string>(*v) : "<none>"; }

TEST(OudWriter, FileTypeLineAndValues) {
  auto root = OudData("OuDia");
  root->setAttr("FileType", "placeholder");
  root->setAttr("FileTypeAppComment", "Kestrune");
  auto eki = OudData("Eki", {{"Ekimei", {"A", "B"}}});
  root->appendChild(eki);
  EXPECT_EQ(toOud(*root, 2),
            "FileType=OuDiaSecond.1.09\nFileTypeAppComment=Kestrune\nEki.\nEkimei=A\nEkimei=B\n"
            "Ekijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\n.");
  EXPECT_EQ(toOud(*root, 1).substr(0, 20), "FileType=OuDia.1.02\n");
  EXPECT_EQ(toOud(*root).find("placeholder"), std::string::npos);
  // The FileType line is written even with no stored value, on any node.
  auto box = OudData("X");
  box->setAttrList("FileType", std::vector<AttrInput>{});
  box->setAttrList("Empty", std::vector<AttrInput>{});
  EXPECT_EQ(toOudLine(*box, 2), (std::vector<std::string>{"X.", "FileType=OuDiaSecond.1.09", "."}));

  auto disp = OudData("DispProp");
  EXPECT_EQ(toOudLine(*disp)[1], "DiaEkimeiFont=Facename=ＭＳ ゴシック");

  EXPECT_EQ(toOud(*OudData("OuDia")), "");
  auto single = OudData("OuDia");
  single->appendChild(OudData("X"));
  EXPECT_EQ(toOud(*single), "X.\n.");
  EXPECT_EQ(toOudLine(*single), (std::vector<std::string>{"X.", "."}));
}

TEST(OudWriter, LineBreaksInsideTextsStayOnTheirLine) {
  auto box = OudData("Ressya");
  box->setAttr("Bikou", "a\r\nb\nc\rd\\n");
  box->setAttr("Font", MapValue(boost::json::object{{"Facename", "x\ny"}}));
  box->setAttr("Operation1A", boost::json::array{"a\nb", "c"});
  EXPECT_EQ(toOud(*box), "Ressya.\nBikou=a\\nb\\nc\\nd\\n\nFont=Facename=x\\ny\nOperation1A=a\\nb,c\n.");
  auto back = fromOud(toOud(*box))->getChild("Ressya");
  EXPECT_EQ(text(back->getAttr("Bikou")), "a\\nb\\nc\\nd\\n");
}

TEST(OudWriter, FailsOnUnwritableValues) {
  auto box = OudData("X");
  box->setAttr("Font", MapValue(boost::json::object{{"PointTextHeight", 9}}));
  EXPECT_THROW(toOud(*box), Error);
  auto train = OudData("Ressya");
  train->setAttr("EkiJikoku", "1;6");
  EXPECT_THROW(toOud(*train), Error);
}

TEST(OudReader, ReadsNodesAttributesAndMaps) {
  auto root = fromOud("Rosen.\nRosenmei=A\n.");
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0]->type(), "Rosen");
  EXPECT_EQ(text(root->children()[0]->getAttr("Rosenmei")), "A");
  EXPECT_EQ(toOud(*root), "Rosen.\nRosenmei=A\n.");

  auto fonts = fromOud("DispProp.\nDiaEkimeiFont=PointTextHeight=9;Facename=Meiryo UI\n.")->getChild("DispProp");
  const MapValue font = std::get<MapValue>(*fonts->getAttr("DiaEkimeiFont"));
  EXPECT_EQ(font.entries, (boost::json::object{{"PointTextHeight", "9"}, {"Facename", "Meiryo UI"}}));
  // Parts are trimmed, a later part with the same key replaces the earlier value; the text as read
  // is kept beside the entries.
  auto map = std::get<MapValue>(*fromOud("KFont= a = b ; c=d;a=e")->getAttr("KFont"));
  EXPECT_EQ(map.entries, (boost::json::object{{"a", "e"}, {"c", "d"}}));
  EXPECT_EQ(map.readText, " a = b ; c=d;a=e");
  // Only keys ending in "Font" hold maps; a font value with a part without "=" stays a text.
  for (const char* line :
       {"Comment=a=b;c=d", "Comment====まえがき====", "Rosenmei=A=B", "FontName=a=b", "KFont=a=b;c", "KFont=a=b;"}) {
    const std::string_view l(line);
    auto v = fromOud(l)->getAttr(std::string(l.substr(0, l.find('='))));
    ASSERT_TRUE(v && std::holds_alternative<std::string>(*v)) << line;
    EXPECT_EQ(std::get<std::string>(*v), l.substr(l.find('=') + 1));
  }

  auto trains = fromOud("Ressya.\nEkiJikoku=1;630/631,2\nOperation1B=5/$0,5/$1\n.")->getChild("Ressya");
  const auto& times = static_cast<const EkiJikoku&>(*std::get<ValuePtr>(*trains->getAttr("EkiJikoku")));
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0].dep, "631");
  EXPECT_EQ(std::get<ValuePtr>(*trains->getAttr("Operation1B"))->toDictValue(), (boost::json::array{"5/$0", "5/$1"}));
  EXPECT_ERROR(fromOud("Ressya.\r\nEkiJikoku=1;6/3/0\r\n."), ErrorKind::input, ::testing::StartsWith("2 行目: "));
}

TEST(OudReader, ReadValuesAreWrittenBackAsReadUntilChanged) {
  const std::string in =
      "Ressya.\nEkiJikoku=1;607$0,,1;630/,2,0;$-,1;63000/63115$1\nOperation0B=5/$0,,x\n.\n"
      "DispProp.\nDiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n.";
  auto root = fromOud(in);
  // Read in version 1 or 2, the texts come back as they were, whatever the writing version.
  EXPECT_EQ(toOud(*root, 2).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_EQ(toOud(*root, 1).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_NE(toOud(*root, 2).find("DiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n"),
            std::string::npos);

  // A changed station-time value is written afresh in the writing version.
  auto train = root->getChild("Ressya");
  auto& times = static_cast<EkiJikoku&>(*std::get<ValuePtr>(train->getAttrList("EkiJikoku")[0]));
  times[0].dep = "608";
  EXPECT_NE(toOud(*root, 2).find("EkiJikoku=1;60800$0,0,1;63000/,2,0;$-,1;63000/63115$1\n"), std::string::npos);
  // A changed map value is written from its entries.
  auto disp = root->getChild("DispProp");
  auto font = std::get<MapValue>(*disp->getAttr("DiaJikokuFont"));
  font.entries["Bold"] = "0";
  disp->setAttr("DiaJikokuFont", font);
  EXPECT_NE(toOud(*root, 2).find("DiaJikokuFont=PointTextHeight=9;Facename=Meiryo UI;Bold=0\n"), std::string::npos);
}

TEST(OudReader, LinesBlanksAndBreaks) {
  // CR LF, LF and CR end lines; blanks around lines (U+3000 included) go, blank and unknown lines
  // are skipped.
  auto root = fromOud(" Rosen. \r\n\r\n\tRosenmei=A\u3000\rabc\nEki.\r\rEkimei=B\n.\n.\nY=2");
  EXPECT_EQ(
      toOud(*root, 1, FileTypeLine::asStored),
      "Rosen.\nRosenmei=A\nEki.\nEkimei=B\nEkijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\n.\n.\nY=2");
  // Other control and separator characters belong to the text of their line.
  const std::string note =
      "Bikou=a\vb\fc\x1c\x1d\x1e d\xc2\x85"
      "e\u2028f\u2029g";
  auto kept = fromOud("Ressya.\r\n" + note + "\r\n.");
  EXPECT_EQ(toOud(*kept), "Ressya.\n" + note + "\n.");
}

TEST(OudReader, AttributeLineEndingInFullStop) {
  auto root = fromOud("Eki.\nEkimei=神田.\nEkikibo=Ekikibo_Syuyou\n.");
  ASSERT_EQ(root->children().size(), 1u);
  auto eki = root->children()[0];
  EXPECT_TRUE(eki->children().empty());
  EXPECT_EQ(text(eki->getAttr("Ekimei")), "神田.");
  EXPECT_EQ(text(eki->getAttr("Ekikibo")), "Ekikibo_Syuyou");
}

TEST(OudReader, ReadValuesReplaceTypedDefaultsOnce) {
  // The text's order is kept; the default it lacks (Ekijikokukeisiki) comes last.
  auto eki = fromOud("Eki.\nEkimei=A\nEkimei=B\nEkikibo=Ekikibo_Syuyou\nFoo=1\n.")->getChild("Eki");
  std::vector<std::string> keys;
  for (const auto& a : eki->attributes()) keys.push_back(a.key + ":" + std::to_string(a.values.size()));
  EXPECT_EQ(keys, (std::vector<std::string>{"Ekimei:2", "Ekikibo:1", "Foo:1", "Ekijikokukeisiki:1"}));
  EXPECT_EQ(text(eki->getAttr("Ekimei")), "A");
  EXPECT_EQ(std::get<std::string>(eki->getAttrList("Ekimei")[1]), "B");
  // appendAttr itself still appends to a default.
  Eki made;
  made.appendAttr("Ekimei", "C");
  EXPECT_EQ(made.getAttrList("Ekimei").size(), 2u);
}

TEST(OudReader, UnbalancedTextKeepsEverything) {
  auto extraClose = fromOud("A.\n.\n.\nB.\nk=v\n.");
  ASSERT_EQ(extraClose->children().size(), 2u);
  EXPECT_EQ(extraClose->children()[1]->type(), "B");
  auto unclosed = fromOud("A.\nB.\nk=v");
  EXPECT_EQ(dynamic_cast<OuDia*>(unclosed.get()) != nullptr, true);
  EXPECT_EQ(toOud(*unclosed), "A.\nB.\nk=v\n.\n.");
}

std::string rewrite(std::string_view text) {
  auto root = fromOud(text);
  return toOud(*root, formatVersionOf(*root), FileTypeLine::asStored);
}

// Line forms of files the editors write, each of which must come back unchanged when the file is
// written back as read.
TEST(OudRewrite, LineFormsComeBackUnchanged) {
  for (const char* text : {
           "FileType=OuDia.1.01\nRosen.\nRosenmei=\n.\nFileTypeAppComment=1.01",
           "FileType=OuDiaSecond.1.16\nRosen.\n.\nWindowPlacement.\n.\nFileTypeAppComment=1.16",
           "FileType=OuDiaSecond\nFileType=extra",
           // attribute lines before, between and after child nodes
           "Rosen.\nRosenmei=線\nKudariDiaAlias=\nDia.\nDiaName=平日\nKudari.\n.\nNobori.\n.\n.\n"
           "KitenJikoku=0430\nDiagramDgrXZahyouKyoriDefault=60\nEnableOperation=1\n.",
           "Dia.\nDiaName=休日\nKudari.\n.\nMainBackColorIndex=2\nNobori.\n.\nSubBackColorIndex=3\n.",
           // a text with "=" anywhere, empty texts, a full stop at the end, escaped line breaks
           "Rosen.\nComment====まえがき====\\n本文=A;B=C\nRosenmei=.\nBikou=a.\n=x\nK=\n.",
           "Rosen.\nRosenmei=a = b ; c = d\n.",
           // font lines: repeated keys, odd spacing, keys without values, repeated properties
           "DispProp.\nJikokuhyouFont=PointTextHeight=9;Facename=ＭＳ ゴシック\n"
           "JikokuhyouFont=PointTextHeight=9; Facename= Meiryo UI ;Bold=1\nJikokuhyouVFont=Facename=@ＭＳ 明朝\n"
           "DiaEkimeiFont=PointTextHeight=9;PointTextHeight=10\nDiaJikokuFont=Facename=a=b\nCommentFont=x\n.",
           // station times: times without seconds, with seconds, arrival only, empty entries, platform
           // only, stop types alone, the text "-" as a platform, an empty value
           "Ressya.\nHoukou=Kudari\nEkiJikoku=1;607$0,,1;630/,2,0;$0,3;1200,1;63000/63115$1,1;5:30/5:31$-,0\n.",
           "Ressya.\nEkiJikoku=\nEkiJikoku=,,\n.",
           // operation lists, empty and with empty items
           "Ressya.\nOperation0B=1/$0,5/$1\nOperation12A=\nOperation3=,,x\n.",
           // track lists and a node nested under a node of the root's own type
           "Eki.\nEkimei=A\nEkijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\nEkiTrack2Cont.\nEkiTrack2.\n"
           "TrackName=1番線\n.\n.\nJikokuhyouJikokuDisplayKudari=0,1\n.",
           "X.\nOuDia.\nk=v\n.\n.",
       }) {
    EXPECT_EQ(rewrite(text), text);
  }
}

TEST(OudRewrite, OnlyTypedDefaultsTheTextLacksAreAdded) {
  EXPECT_EQ(rewrite("Eki.\nEkikibo=Ekikibo_Syuyou\nEkimei=A\nEkiTrack2Cont.\n.\nDownMain=1\n."),
            "Eki.\nEkikibo=Ekikibo_Syuyou\nEkimei=A\nEkiTrack2Cont.\n.\nDownMain=1\n"
            "Ekijikokukeisiki=Jikokukeisiki_Hatsu\n.");
  EXPECT_EQ(rewrite("Ressyasyubetsu.\n.\nDispProp.\nJikokuhyouFont=Facename=X\nCommentFont=Facename=Y\n."),
            "Ressyasyubetsu.\nSyubetsumei=\nDiagramSenStyle=SenStyle_Jissen\n.\nDispProp.\n"
            "JikokuhyouFont=Facename=X\nCommentFont=Facename=Y\nDiaEkimeiFont=Facename=ＭＳ ゴシック\n"
            "DiaJikokuFont=Facename=ＭＳ ゴシック\n.");
}

TEST(OudReader, NestingDepthIsLimited) {
  std::string deep;
  for (size_t i = 0; i < kMaxReadDepth; ++i) deep += "N.\n";
  deep += "k=v";
  for (size_t i = 0; i < kMaxReadDepth; ++i) deep += "\n.";
  // At the limit the tree is read, written, shown and freed.
  auto root = fromOud(deep);
  EXPECT_EQ(toOud(*root), deep);
  EXPECT_NE(toDisplayText(*root).find("\"@k\": [\"v\"]"), std::string::npos);
  root.reset();

  // One level more, or a hundred thousand, is an error naming the line; the part read is freed.
  for (size_t levels : {kMaxReadDepth + 1, size_t{100000}}) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += "N.\r\n";
    EXPECT_ERROR(fromOud(text), ErrorKind::input,
                 std::to_string(kMaxReadDepth + 1) + " 行目: ノードの入れ子が深すぎます (" +
                     std::to_string(kMaxReadDepth) + " 段まで)")
        << levels;
  }
}

TEST(OudBoxTree, DeepTreeIsFreedWithoutRecursion) {
  // Far deeper than any stack allows a recursive destructor to go.
  auto root = OudData("OuDia");
  std::shared_ptr<OudBox> node = root;
  for (int i = 0; i < 200000; ++i) {
    auto child = OudData("N");
    node->appendChild(child);
    node = child;
  }
  node.reset();
  root.reset();
  // A subtree still held elsewhere survives its parent.
  auto parent = OudData("P");
  auto kept = OudData("K");
  kept->appendChild(OudData("L"));
  parent->appendChild(kept);
  parent.reset();
  ASSERT_EQ(kept->children().size(), 1u);
  EXPECT_EQ(kept->children()[0]->type(), "L");
}

TEST(OudRoundTrip, MapFormDocumentReadsBackToTheSameText) {
  auto doc = fixtureDocument();
  for (int version : {1, 2}) {
    const std::string written = toOud(*doc, version);
    const std::string again = toOud(*fromOud(written), version);
    EXPECT_EQ(again, written) << "version " << version;
  }
  // What the fixture exercises, so that the round trip above covers it.
  const std::string v2 = toOud(*doc, 2);
  for (const char* line : {"EkiJikoku=1;63000$1,2;$0,1;64000/64130$-", "EkiJikoku=0;70000$0,0;$-,1;72000/$0",
                           "Operation0B=5/$0", "Operation2A=5/$0,5/$1", "Bikou=二行の\\n備考\\nです", "Ekimei=神田.",
                           "Comment=注記=A;注記B", "JikokuhyouFont=PointTextHeight=9;Bold=1;Facename=Meiryo UI",
                           "CommentFont=Facename=ＭＳ 明朝", "Nobori.\n.", "FileTypeAppComment=Kestrune"}) {
    EXPECT_NE(v2.find(line), std::string::npos) << line;
  }
  EXPECT_NE(toOud(*doc, 1).find("EkiJikoku=1;630,2,1;640/641"), std::string::npos);
  EXPECT_NE(toOud(*doc, 1).find("EkiJikoku=3;700,0,1;720/"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::oudia
