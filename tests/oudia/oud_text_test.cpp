// The OuDia text form: writing in both versions and reading back.
#include "oudia/oud_text.h"

#include "oudia/display_text.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kestrune::oudia {
namespace {

std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/oudia/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(OudWriter, FileTypeLineAndValues) {
  auto root = std::make_unique<OuDia>();
  root->setAttr("FileType", "placeholder");
  root->setAttr("FileTypeAppComment", "Kestrune");
  root->appendChild(std::make_unique<Eki>()).setAttrList("Ekimei", {"A", "B"});
  EXPECT_EQ(toOud(*root, 2),
            "FileType=OuDiaSecond.1.09\nFileTypeAppComment=Kestrune\nEki.\nEkimei=A\nEkimei=B\n"
            "Ekijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\n.");
  EXPECT_EQ(toOud(*root, 1).substr(0, 20), "FileType=OuDia.1.02\n");
  EXPECT_EQ(toOud(*root).find("placeholder"), std::string::npos);
  // The FileType line is written even with no stored value, on any node.
  OudBox box("X");
  box.setAttrList("FileType", {});
  box.setAttrList("Empty", {});
  EXPECT_EQ(toOudLine(box, 2), (std::vector<std::string>{"X.", "FileType=OuDiaSecond.1.09", "."}));

  EXPECT_EQ(toOudLine(DispProp())[1], "DiaEkimeiFont=Facename=ＭＳ ゴシック");

  EXPECT_EQ(toOud(OuDia()), "");
  OuDia single;
  single.appendChild(std::make_unique<OudBox>("X"));
  EXPECT_EQ(toOud(single), "X.\n.");
  EXPECT_EQ(toOudLine(single), (std::vector<std::string>{"X.", "."}));
}

TEST(OudWriter, LineBreaksInsideTextsStayOnTheirLine) {
  Ressya box;
  box.setAttr("Bikou", "a\r\nb\nc\rd\\n");
  box.setAttr("Font", MapValue(boost::json::object{{"Facename", "x\ny"}}));
  box.setAttr("Operation1A", std::make_shared<Operation>(std::vector<std::string>{"a\nb", "c"}));
  EXPECT_EQ(toOud(box), "Ressya.\nBikou=a\\nb\\nc\\nd\\n\nFont=Facename=x\\ny\nOperation1A=a\\nb,c\n.");
  auto back = fromOud(toOud(box));
  EXPECT_EQ(back->child("Ressya")->text("Bikou"), "a\\nb\\nc\\nd\\n");
}

TEST(OudWriter, FailsOnUnwritableValues) {
  OudBox box("X");
  box.setAttr("Font", MapValue(boost::json::object{{"PointTextHeight", 9}}));
  EXPECT_ERROR(toOud(box), ErrorKind::input, "マップ値の値は文字列のみです: Font の PointTextHeight");
  Ressya train;
  EkiJikokuEntry stop;
  stop.stopType = 1;
  stop.dep = "6";
  train.setAttr("EkiJikoku", std::make_shared<EkiJikoku>(std::vector<EkiJikokuEntry>{stop}));
  EXPECT_ERROR(toOud(train), ErrorKind::input, "時刻に変換できません: '6'");
}

// A long run of children (a dia's trains) is written in pieces side by side: the bytes are those
// of the children written one by one, in order, after their node's own lines; and a
// child that cannot be written fails the file with its own message, the first such in order.
TEST(OudWriter, ALongRunOfChildrenIsWrittenInOrder) {
  for (const std::size_t count : {std::size_t{255}, std::size_t{256}, std::size_t{1023}, std::size_t{3001}}) {
    OuDia root;
    root.setAttr("FileType", "placeholder");
    OudBox& kudari = root.appendChild(std::make_unique<OudBox>("Kudari"));
    kudari.setAttr("Before", "b");
    kudari.setAttr("After", "a");
    std::string expected = "FileType=OuDiaSecond.1.09\nKudari.\nBefore=b\nAfter=a\n";
    for (std::size_t i = 0; i < count; ++i) {
      Ressya& train = kudari.appendChild(std::make_unique<Ressya>());
      train.setAttr("Ressyabangou", std::to_string(i));
      train.setAttr("Bikou", "line\nbreak " + std::string(i % 7, 'x'));
      for (const std::string& line : toOudLine(train, 2)) expected += line + "\n";
    }
    expected += ".";
    const std::string written = toOud(root, 2);
    EXPECT_TRUE(written == expected)
        << count << " children: the texts differ at byte "
        << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first - written.begin();
  }

  OudBox list("Kudari");
  for (int i = 0; i < 2000; ++i) {
    Ressya& train = list.appendChild(std::make_unique<Ressya>());
    if (i == 1500 || i == 1900)
      train.setAttr("Font", MapValue(boost::json::object{{i == 1500 ? "First" : "Later", 9}}));
  }
  EXPECT_ERROR(toOud(list), ErrorKind::input, "マップ値の値は文字列のみです: Font の First");
}

// Every value read is its text; how a reader may take it (valueForm) depends on the node and key.
TEST(OudReader, ReadsNodesAndValueTexts) {
  auto root = fromOud("Rosen.\nRosenmei=A\n.");
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0]->type(), "Rosen");
  EXPECT_EQ(root->children()[0]->text("Rosenmei"), "A");
  EXPECT_EQ(toOud(*root), "Rosen.\nRosenmei=A\n.");

  struct Case {
    const char* node;
    const char* line;
    ValueForm form;
  };
  for (const Case& c : {Case{"DispProp", "DiaEkimeiFont=PointTextHeight=9;Facename=Meiryo UI", ValueForm::font},
                        Case{"X", "KFont=a=b;c", ValueForm::font}, Case{"Rosen", "Comment=a=b;c=d", ValueForm::text},
                        Case{"Rosen", "FontName=a=b", ValueForm::text},
                        Case{"Ressya", "EkiJikoku=1;630/631,2", ValueForm::stationTimes},
                        Case{"Ressya", "Operation1B=5/$0,5/$1", ValueForm::operation},
                        Case{"Eki", "EkiJikoku=x", ValueForm::text}, Case{"Eki", "Operation1B=x", ValueForm::text}}) {
    const std::string_view line(c.line);
    const std::string key(line.substr(0, line.find('=')));
    auto read = fromOud(std::string(c.node) + ".\n" + c.line + "\n.");
    const OudBox& node = *read->children().at(0);
    EXPECT_EQ(node.text(key), line.substr(line.find('=') + 1)) << c.line;
    EXPECT_EQ(valueForm(node.type(), key), c.form) << c.line;
  }
  // Every value read is a view into the text the root holds, in both reading modes.
  for (const bool keepValueEnds : {false, true}) {
    OudReading reading;
    reading.keepValueEnds = keepValueEnds;
    auto read =
        fromOud("Rosen.\nRosenmei=線 \nEki.\nEkimei= 東京 \n.\n.\nDispProp.\nCommentFont=Facename=X\n.", reading);
    const std::string_view whole = read->fileText();
    std::vector<const OudBox*> pending{read.get()};
    size_t values = 0;
    while (!pending.empty()) {
      const OudBox* node = pending.back();
      pending.pop_back();
      for (const auto& child : node->children()) pending.push_back(child.get());
      for (const auto& a : node->attributes()) {
        if (a.untouchedDefault) continue;
        for (const Value& v : a.values) {
          ++values;
          EXPECT_TRUE(v.text().data() >= whole.data() &&
                      v.text().data() + v.text().size() <= whole.data() + whole.size())
              << a.key;
        }
      }
    }
    EXPECT_EQ(values, 3u);
    // The line is trimmed, not the value: only a kept end keeps the blank after it.
    EXPECT_EQ(read->children()[0]->children()[0]->text("Ekimei"), keepValueEnds ? " 東京 " : " 東京");
  }
  // A font text reads as a map when every ";"-part names a key: parts are trimmed, and a later part
  // with the same key replaces the earlier value.
  EXPECT_EQ(readMap(" a = b ; c=d;a=e"), (boost::json::object{{"a", "e"}, {"c", "d"}}));
  EXPECT_EQ(readMap("Facename=a=b"), (boost::json::object{{"Facename", "a"}}));
  for (const char* text : {"a=b;c", "a=b;", "x", ""}) EXPECT_EQ(readMap(text), std::nullopt) << text;
}

TEST(OudReader, ReadValuesAreWrittenBackAsReadUntilReplaced) {
  const std::string in =
      "Ressya.\nEkiJikoku=1;607$0,,1;630/,2,0;$-,1;63000/63115$1\nOperation0B=5/$0,,x\n.\n"
      "DispProp.\nDiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n.";
  auto root = fromOud(in);
  // Read in version 1 or 2, the texts come back as they were, whatever the writing version.
  EXPECT_EQ(toOud(*root, 2).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_EQ(toOud(*root, 1).substr(0, in.find("DispProp")), in.substr(0, in.find("DispProp")));
  EXPECT_NE(toOud(*root, 2).find("DiaJikokuFont=PointTextHeight=9; Facename=Meiryo UI;Bold=1;Bold=1\n"),
            std::string::npos);

  // Station times the program puts in their place are written afresh in the writing version.
  OudBox& train = *root->children()[0];
  std::vector<EkiJikokuEntry> entries = EkiJikoku::parse(train.text("EkiJikoku")).entries();
  entries[0].dep = "608";
  train.setAttr("EkiJikoku", std::make_shared<EkiJikoku>(std::move(entries)));
  EXPECT_NE(toOud(*root, 2).find("EkiJikoku=1;60800$0,0,1;63000/,2,0;$-,1;63000/63115$1\n"), std::string::npos);
  // A map value is written from its entries.
  OudBox& disp = *root->children()[1];
  boost::json::object font = *readMap(disp.text("DiaJikokuFont"));
  font["Bold"] = "0";
  disp.setAttr("DiaJikokuFont", MapValue(font));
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
  const OudBox& eki = *root->children()[0];
  EXPECT_TRUE(eki.children().empty());
  EXPECT_EQ(eki.text("Ekimei"), "神田.");
  EXPECT_EQ(eki.text("Ekikibo"), "Ekikibo_Syuyou");
}

TEST(OudReader, ReadValuesReplaceTypedDefaultsOnce) {
  // The text's order is kept; the default it lacks (Ekijikokukeisiki) comes last.
  auto root = fromOud("Eki.\nEkimei=A\nEkimei=B\nEkikibo=Ekikibo_Syuyou\nFoo=1\n.");
  const OudBox& eki = *root->child("Eki");
  std::vector<std::string> keys;
  for (const auto& a : eki.attributes()) keys.push_back(a.key + ":" + std::to_string(a.values.size()));
  EXPECT_EQ(keys, (std::vector<std::string>{"Ekimei:2", "Ekikibo:1", "Foo:1", "Ekijikokukeisiki:1"}));
  EXPECT_EQ(eki.text("Ekimei"), "A");
  EXPECT_EQ(eki.attributes()[0].values[1].text(), "B");
}

TEST(OudReader, UnbalancedTextKeepsEverything) {
  auto extraClose = fromOud("A.\n.\n.\nB.\nk=v\n.");
  ASSERT_EQ(extraClose->children().size(), 2u);
  EXPECT_EQ(extraClose->children()[1]->type(), "B");
  OudReading reading;
  auto unclosed = fromOud("A.\nB.\nk=v", reading);
  EXPECT_EQ(toOud(*unclosed), "A.\nB.\nk=v\n.\n.");
  EXPECT_EQ(reading.unclosed, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(reading.lines, 3u);
}

std::string rewrite(std::string_view text) {
  auto root = fromOud(std::string(text));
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
  std::ostringstream shown;
  writeDisplayText(shown, *root);
  EXPECT_NE(shown.str().find("\"@k\": [\"v\"]"), std::string::npos);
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

// The program's written form of a document with every kind of value reads back to the same text,
// in both versions.
TEST(OudRoundTrip, WrittenDocumentReadsBackToTheSameText) {
  for (const auto& [file, version] : {std::pair{"document.oud.txt", 1}, std::pair{"document.oud2.txt", 2}}) {
    const std::string written = fixtureText(file);
    EXPECT_EQ(toOud(*fromOud(written), version), written) << file;
  }
  // What the fixture holds, so that the round trip above covers it.
  const std::string v2 = fixtureText("document.oud2.txt");
  for (const char* line : {"EkiJikoku=1;63000$1,2;$0,1;64000/64130$-", "EkiJikoku=0;70000$0,0;$-,1;72000/$0",
                           "Operation0B=5/$0", "Operation2A=5/$0,5/$1", "Bikou=二行の\\n備考\\nです", "Ekimei=神田.",
                           "Comment=注記=A;注記B", "JikokuhyouFont=PointTextHeight=9;Bold=1;Facename=Meiryo UI",
                           "CommentFont=Facename=ＭＳ 明朝", "Nobori.\n.", "FileTypeAppComment=Kestrune"}) {
    EXPECT_NE(v2.find(line), std::string::npos) << line;
  }
  const std::string v1 = fixtureText("document.oud.txt");
  EXPECT_NE(v1.find("EkiJikoku=1;630,2,1;640/641"), std::string::npos);
  EXPECT_NE(v1.find("EkiJikoku=3;700,0,1;720/"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::oudia
