// The OuDia text form: writing in both versions and reading back.
#include "oudia/oud_text.h"

#include "common/json_text.h"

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
  for (const char* line : {"Comment=a=b;c=d", "Comment====まえがき====", "Rosenmei=A=B", "FontName=a=b", "KFont=a=b;c",
                           "KFont=a=b;"}) {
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
  try {
    fromOud("Ressya.\r\nEkiJikoku=1;6/3/0\r\n.");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("2 行目: ", 0), 0u) << e.what();
  }
}

TEST(OudReader, ReadValuesAreWrittenBackAsReadUntilChanged) {
  const std::string in =
      "Ressya.\nEkiJikoku=1;607$0,,1;630/,2,0;$-,1;63000/63115$1\nOperation0B=5/$0,,x\n.\n"
      "DispProp.\nDiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n.";
  auto root = fromOud(in);
  // Read in version 1 or 2, the texts come back as they were, whatever the writing version.
  EXPECT_EQ(toOud(*root, 2).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_EQ(toOud(*root, 1).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_NE(toOud(*root, 2).find("DiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n"), std::string::npos);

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
  EXPECT_EQ(toOud(*root, 1, FileTypeLine::asStored),
            "Rosen.\nRosenmei=A\nEki.\nEkimei=B\nEkijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\n.\n.\nY=2");
  // Other control and separator characters belong to the text of their line.
  const std::string note = "Bikou=a\vb\fc\x1c\x1d\x1e d\xc2\x85" "e\u2028f\u2029g";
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
