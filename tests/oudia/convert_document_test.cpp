// The assembled document: node layout, fixed settings, options, and a complete small record
// compared with its checked-in OuDia and OuDiaSecond texts.
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
#include "text/json_text.h"

#include "convert_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrune::oudia {
namespace {

using namespace testing;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the text that a timetable record becomes, in both output forms: version 2 is OuDiaSecond
// and version 1 is OuDia. The fixture tests read files, build the document with buildDocument and
// compare the whole text, while the others make a small record with makeRecord, turn it into text
// with convertToText, split it with lines and cut out one node with nodeLines. The remaining tests
// feed faulty options to parseOptions and faulty records to convert, and expect an Error from
// both.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The line breaks are dropped and a final one adds no empty entry: "a\nb\n" gives two lines, a and
// b.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of the first node of `type` (its open line to its close line) in `text`.
std::vector<std::string> nodeLines(const std::vector<std::string>& all, const std::string& type, size_t nth = 0) {
  // Nodes are found at whatever depth they stand, in text order, and nth counts from zero. With
  // nth 1 the first match sees 1 and is passed over, and the second sees 0 and is taken.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != type + ".") continue;
    if (nth--) continue;
    std::vector<std::string> out;
    int depth = 0;
    for (size_t j = i; j < all.size(); ++j) {
      out.push_back(all[j]);
      // A lone dot closes a node, and a line that ends in a dot opens one. The test for '=' keeps
      // a property whose value ends in a dot, such as "Ekimei=A.", from being counted as an
      // opening.
      if (all[j] == ".")
        --depth;
      else if (!all[j].empty() && all[j].back() == '.' && all[j].find('=') == std::string::npos)
        ++depth;
      // The node's own open line has raised the depth to 1, so zero is first reached at its own
      // close line, after the nested nodes have closed.
      if (depth == 0) return out;
    }
  }
  // A type that does not occur often enough, or a node that is not closed, gives an empty list.
  return {};
}

TEST(ConvertDocument, CompleteRecordMatchesTheCheckedInTexts) {
  const std::string dir = std::string(KESTRUNE_FIXTURES) + "/convert/";
  const ConvertOptions options = parseOptions(json::parse(readFile(dir + "options.json")).as_object());
  const model::TrainData record = model::read(readFile(dir + "record.json"));
  struct Case {
    int version;
    const char* expected;
  } cases[] = {{2, "expected.oud2.txt"}, {1, "expected.oud.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Record and options are the same for both versions; the version enters only when the document
    // is written as text.
    const std::string text = toOud(*buildDocument(record, options), c.version);
    const std::string expected = readFile(dir + c.expected);
    if (text != expected) {
      // Left for a reviewer: diff this file against the checked-in one.
      std::ofstream(std::string(KESTRUNE_BINARY_DIR) + "/actual-" + c.expected, std::ios::binary) << text;
    }
    EXPECT_EQ(text, expected);
  }
}

// The file form: written straight with CR LF after a prefix, it is the checked-in text with its
// line breaks replaced, and the size estimate reserves enough for it.
TEST(ConvertDocument, FileTextWithCrLfAndItsSizeEstimate) {
  const std::string dir = std::string(KESTRUNE_FIXTURES) + "/convert/";
  const ConvertOptions options = parseOptions(json::parse(readFile(dir + "options.json")).as_object());
  // One document is written in both versions, so writing the first must leave nothing behind that
  // shows in the second.
  const std::unique_ptr<OudBox> document = buildDocument(model::read(readFile(dir + "record.json")), options);
  for (const auto& [version, expectedFile] : {std::pair{2, "expected.oud2.txt"}, std::pair{1, "expected.oud.txt"}}) {
    SCOPED_TRACE(expectedFile);
    // These three bytes are the UTF-8 byte order mark. They stand in the output before appendOud
    // runs, which must add to the string and not replace it.
    std::string expected = "\xEF\xBB\xBF";
    for (char c : readFile(dir + expectedFile)) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string out = "\xEF\xBB\xBF";
    appendOud(out, *document, version, "\r\n");
    EXPECT_EQ(out, expected);
    // The estimate covers the document without the prefix, hence the 3 for the byte order mark. It
    // must not fall short, or the string would have to grow while it is written.
    EXPECT_GE(oudSizeEstimate(*document) + 3, out.size());
    // The upper bound keeps the estimate useful: reserving more than twice the final size would
    // waste memory on large records.
    EXPECT_LE(oudSizeEstimate(*document), 2 * out.size());
  }
  // Nothing to write leaves the prefix alone.
  std::string out = "x";
  appendOud(out, OuDia(), 2, "\r\n");
  EXPECT_EQ(out, "x");
}

TEST(ConvertDocument, StationNodes) {
  json::array stations = stationList({"A", "B", "C", "A(2)"});
  // The value is a position in the station list: A(2) points back to A at index 0, which comes out
  // as LoopOriginEkiIndex=0.
  stations[3].as_object()["loopStationIndex"] = 0;
  json::object record = makeRecord(
      stations, oneDia({train("1", {stop("A", "DN", "", "06:00", "1番線"), stop("C", "DN", "06:10", "", "")})}),
      typeTable({"普通"}));
  const auto all = lines(convertToText(record, {}, 2));
  // The one platform used at A, 1番線, becomes track 0 with the short name 1. Both main tracks refer
  // to it, although no up train stops here.
  EXPECT_THAT(nodeLines(all, "Eki", 0),
              ElementsAre("Eki.", "Ekimei=A", "Ekijikokukeisiki=Jikokukeisiki_NoboriChaku", "Ekikibo=Ekikibo_Syuyou",
                          "DownMain=0", "UpMain=0", "-=-", "EkiTrack2Cont.", "EkiTrack2.", "TrackName=1番線",
                          "TrackRyakusyou=1", ".", ".", "."));
  // No train stops at B: no tracks, an empty track container.
  EXPECT_THAT(nodeLines(all, "Eki", 1),
              ElementsAre("Eki.", "Ekimei=B", "Ekijikokukeisiki=Jikokukeisiki_Hatsu", "Ekikibo=Ekikibo_Ippan",
                          "DownMain=-", "UpMain=-", "-=-", "EkiTrack2Cont.", ".", "."));
  // The stop at C has an empty platform text, so its track takes the name of the train's
  // direction, 下り for DN.
  EXPECT_THAT(nodeLines(all, "Eki", 2), Contains("TrackName=下り"));
  EXPECT_THAT(nodeLines(all, "Eki", 3), Contains("LoopOriginEkiIndex=0"));
  // The loop station's node lacks the "-=-" line that comes before the track container at A and B.
  EXPECT_THAT(nodeLines(all, "Eki", 3), Not(Contains("-=-")));
}

TEST(ConvertDocument, OuterTerminalsAreListedUnderTheirStation) {
  json::object record = makeRecord(
      stationList({"A", "B"}),
      oneDia({train("1",
                    {stop("Y", nullptr, "", "05:00"), stop("A", "DN", "05:10", "05:11"), stop("B", "DN", "05:20", "")}),
              train("2", {stop("X", nullptr, "", "05:00"), stop("A", "DN", "05:30", "05:31"),
                          stop("B", "DN", "05:40", "")})}),
      typeTable({"普通"}));
  // X and Y are not in the station list, and their stops have no direction. They come before A in
  // their trains, so they are expected under A, the first Eki node.
  const auto eki = nodeLines(lines(convertToText(record, {}, 2)), "Eki", 0);
  // Seven lines are two OuterTerminal nodes of three lines each and the closing dot of the
  // station. X is expected before Y although train 1, the first in the record, brings Y.
  const std::vector<std::string> tail(eki.end() - 7, eki.end());
  EXPECT_THAT(tail, ElementsAre("OuterTerminal.", "OuterTerminalEkimei=X", ".", "OuterTerminal.",
                                "OuterTerminalEkimei=Y", ".", "."));
}

TEST(ConvertDocument, DiaWithoutUpTrainsHasAnEmptyNobori) {
  json::object record = makeRecord(stationList({"A", "B"}),
                                   oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:10", "")})}),
                                   typeTable({"普通"}));
  const auto all = lines(convertToText(record, {}, 1));
  EXPECT_THAT(nodeLines(all, "Nobori"), ElementsAre("Nobori.", "."));
  // The times lose their colon and leading zero: a departure at 06:00 is written 1;600, and an
  // arrival at 06:10 is written 1;610/ with the slash after it. Syubetsu=0 is the place of 普通, the
  // only type.
  EXPECT_THAT(nodeLines(all, "Kudari"), ElementsAre("Kudari.", "Ressya.", "Houkou=Kudari", "Syubetsu=0",
                                                    "Ressyabangou=1", "Ressyamei=", "Gousuu=", "EkiJikoku=1;600,1;610/",
                                                    "Operation0B=5/$0", "Operation1A=5/$0", "Bikou=", ".", "."));
}

TEST(ConvertDocument, RosenHeaderAndComment) {
  struct Case {
    json::object header;
    json::array comment;
    std::vector<std::string> expected;
  } cases[] = {
      {json::object{{"name", "線"}},
       json::array{},
       {"Rosen.", "Rosenmei=線", "KudariDiaAlias=下り", "NoboriDiaAlias=上り", "KitenJikoku=400", "Comment="}},
      {json::object{{"name", "線"}, {"ascendingDirectionName", "東行"}, {"descendingDirectionName", "西行"}},
       json::array{"{", "\t\"a\": 1", "}"},
       {"Rosen.", "Rosenmei=線", "KudariDiaAlias=東行", "NoboriDiaAlias=西行", "KitenJikoku=400",
        "Comment={\\n\t\"a\": 1\\n}"}},
  };
  // Without direction names the aliases fall back to 下り and 上り. The comment's list entries are
  // joined by a backslash and an n as two characters, which keeps the property on one line, while
  // a tab inside an entry stays a tab.
  for (Case& c : cases) {
    json::object record = makeRecord(stationList({"A"}), json::object{}, json::object{});
    record["railwayData"] = c.header;
    const auto all = lines(convertToText(record, json::object{{"comment", c.comment}}, 2));
    // The slice below reaches up to the eighth line, so a shorter text has to stop the test here,
    // before the iterators run past the end.
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all[0], "FileType=OuDiaSecond.1.09");
    EXPECT_EQ(all[1], "FileTypeAppComment=Kestrune");
    // Two file type lines come first; the next six are the opening of the Rosen node and its five
    // properties.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.begin() + 8), c.expected);
  }
}

TEST(ConvertDocument, TypesIncludingTheUnnamedOne) {
  json::object types{{"快速", json::object{{"short", "快"}, {"colorCode", "#FF8000"}}},
                     {"", json::object{{"short", "-"}, {"colorCode", "#808080"}}},
                     {"普通", json::object{{"short", "普"}, {"colorCode", "#000"}}}};
  json::object record = makeRecord(stationList({"A"}), json::object{}, types);
  const auto all = lines(convertToText(record, {}, 2));
  // The types are not written in map order: 普通 stands last in the record and comes out first,
  // before 快速. The short colour form #000 is accepted as well as six digits.
  EXPECT_THAT(nodeLines(all, "Ressyasyubetsu", 0),
              ElementsAre("Ressyasyubetsu.", "Syubetsumei=普通", "DiagramSenStyle=SenStyle_Jissen", "Ryakusyou=普",
                          "JikokuhyouMojiColor=00000000", "DiagramSenColor=00000000", "DiagramSenIsBold=0",
                          "StopMarkDrawType=EStopMarkDrawType_Nothing", "."));
  // The channels are written in the order blue, green, red, so the FF of #FF8000 ends up last. The
  // green part is also lowered, from 80 to 59, so this text colour is not a plain reordering of
  // the type's colour.
  EXPECT_THAT(nodeLines(all, "Ressyasyubetsu", 1), Contains("JikokuhyouMojiColor=000059FF"));
  // The unnamed type keeps its place (last: no keyword) and its short name, under a visible name.
  EXPECT_THAT(nodeLines(all, "Ressyasyubetsu", 2),
              AllOf(Contains("Syubetsumei=種別なし"), Contains("Ryakusyou=-"), Contains("DiagramSenIsBold=1")));
}

TEST(ConvertDocument, DispPropInWrittenOrder) {
  json::object record = makeRecord(stationList({"A"}), json::object{}, json::object{});
  const auto disp = nodeLines(lines(convertToText(record, {}, 2)), "DispProp");
  const std::string font = "PointTextHeight=9;Facename=Meiryo UI";
  // Several keys repeat, such as JikokuhyouFont eight times and DiaBackColor five times, and only
  // their position tells the entries apart. That is why the whole list is compared in order. The
  // spelling Itaric is part of the expected text.
  const std::vector<std::string> expected = {
      "DispProp.",
      "DiaEkimeiFont=" + font,
      "DiaJikokuFont=" + font,
      "CommentFont=" + font,
      "JikokuhyouFont=" + font,
      "JikokuhyouFont=" + font + ";Bold=1",
      "JikokuhyouFont=" + font + ";Itaric=1",
      "JikokuhyouFont=" + font + ";Bold=1;Itaric=1",
      "JikokuhyouFont=" + font,
      "JikokuhyouFont=" + font,
      "JikokuhyouFont=" + font,
      "JikokuhyouFont=" + font,
      "JikokuhyouVFont=PointTextHeight=9;Facename=@Meiryo UI",
      "DiaRessyaFont=" + font,
      "OperationTableFont=" + font,
      "AllOperationTableJikokuFont=PointTextHeight=8;Facename=Meiryo UI",
      "DiaMojiColor=00000000",
      "DiaBackColor=00FFFFFF",
      "DiaBackColor=00FFFFFF",
      "DiaBackColor=00FFFFFF",
      "DiaBackColor=00FFFFFF",
      "DiaBackColor=00FFFFFF",
      "DiaRessyaColor=00000000",
      "DiaJikuColor=00C0C0C0",
      "JikokuhyouBackColor=00FFFFFF",
      "JikokuhyouBackColor=00F0F0F0",
      "JikokuhyouBackColor=00FFFFFF",
      "JikokuhyouBackColor=00FFFFFF",
      "StdOpeTimeLowerColor=00E0E0FF",
      "StdOpeTimeHigherColor=00FFFFE0",
      "StdOpeTimeUndefColor=0080FFFF",
      "StdOpeTimeIllegalColor=00A0A0A0",
      "OperationStringColor=00000000",
      "OperationGridColor=00000000",
      "EkimeiLength=8",
      "JikokuhyouRessyaWidth=5",
      "AnySecondIncDec1=5",
      "AnySecondIncDec2=15",
      "DisplayRessyamei=1",
      "DisplayOuterTerminalEkimeiOriginSide=1",
      "DisplayOuterTerminalEkimeiTerminalSide=1",
      "DiagramDisplayOuterTerminal=0",
      "SecondRoundChaku=1",
      "SecondRoundHatsu=2",
      "Display2400=1",
      ".",
  };
  EXPECT_EQ(disp, expected);
}

TEST(ConvertDocument, TrainNumberReplacement) {
  struct Case {
    const char* before;  // nullptr: option absent
    const char* after;
    const char* number;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, "M123", "M123"},
      {"$^", "", "M123", "M123"},
      {"^[A-Z]", "", "M123", "123"},
      {"^[A-Z]", "", "123", "123"},
      {"([0-9]+)([A-Z])", "\\2\\1", "123M", "M123"},
      {"1", "one", "1011", "one0oneone"},
  };
  // Each match is replaced, not just the first, so 1011 becomes one0oneone, and \2\1 swaps two
  // groups to turn 123M into M123. A pattern that finds nothing leaves the number unchanged, as
  // ^[A-Z] does with 123.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    json::object options;
    // A null pointer leaves the key out altogether, which is a different case from an empty text.
    if (c.before) options["trainNoReplaceBefore"] = c.before;
    if (c.after) options["trainNoReplaceAfter"] = c.after;
    json::object record = makeRecord(
        stationList({"A", "B"}),
        oneDia({train(c.number, {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:10", "")})}), typeTable({"普通"}));
    EXPECT_THAT(lines(convertToText(record, options, 2)), Contains(std::string("Ressyabangou=") + c.expected));
  }
}

TEST(ConvertDocument, BadOptionsAreRefused) {
  struct Case {
    json::object options;
    const char* part;
  } cases[] = {
      {json::object{{"trainNoReplaceBefore", "("}}, "trainNoReplaceBefore"},
      {json::object{{"trainNoReplaceBefore", "(a)"}, {"trainNoReplaceAfter", "\\2"}}, "trainNoReplaceAfter"},
      {json::object{{"trainNoReplaceBefore", 1}}, "trainNoReplaceBefore"},
      {json::object{{"typeChangeSeparate", "yes"}}, "typeChangeSeparate"},
      {json::object{{"comment", "x"}}, "comment"},
      {json::object{{"comment", json::array{1}}}, "comment"},
  };
  // Faults show when the options are read, before there is a train to apply them to. The
  // replacement \2 is refused because its pattern (a) has only one group.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_ERROR(parseOptions(c.options), ErrorKind::input, HasSubstr(c.part));
  }
  // The lookbehind (?<=A) must be accepted, which the standard library's default regex grammar
  // does not offer. A null comment is allowed, while a text or a list with a number in it is
  // refused above.
  EXPECT_NO_THROW(parseOptions(json::object{{"typeChangeSeparate", false},
                                            {"trainNameFormat", "%種別%"},
                                            {"trainNoReplaceBefore", "(?<=A)([0-9])"},
                                            {"trainNoReplaceAfter", "\\1"},
                                            {"comment", nullptr}}));
}

TEST(ConvertDocument, MalformedRecordsEndInAnErrorNotACrash) {
  const json::object good = makeRecord(
      stationList({"A", "B"}), oneDia({train("1", {stop("A", "DN", "", "06:00"), stop("B", "DN", "06:10", "")})}),
      typeTable({"普通"}));
  struct Case {
    const char* label;
    const char* pointer;  // JSON pointer of the value to replace, or of the key to drop (value null below)
    json::value value;
    bool drop;
  } cases[] = {
      {"no railwayData", "/railwayData", nullptr, true},
      {"header without name", "/railwayData/name", nullptr, true},
      {"line name not a text", "/railwayData/name", 5, false},
      {"direction name not a text", "/railwayData/ascendingDirectionName", json::array{}, false},
      {"stations not a list", "/stations", "A", false},
      {"station not a map", "/stations/0", "A", false},
      {"trains not a map", "/trains", json::array{}, false},
      {"train not a map", "/trains/平日/1", 1, false},
      {"timetable not a list", "/trains/平日/1/timetable", json::object{}, false},
      {"stop not a map", "/trains/平日/1/timetable/0", "A", false},
      {"stop name not a text", "/trains/平日/1/timetable/0/name", nullptr, false},
      {"type entry not a map", "/types/普通", "普", false},
      {"time not a text", "/trains/平日/1/timetable/0/dep", 600, false},
      {"note element not a text", "/trains/平日/1/note", json::array{1}, false},
      {"note not a list", "/trains/平日/1/note", "x", false},
      {"missing destination", "/trains/平日/1/destination", nullptr, true},
      {"types not a map", "/types", json::array{}, false},
      {"missing types", "/types", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a fresh copy of the good record, so the error can come only from the
    // one change made below.
    json::value record = good;
    std::string ptr = c.pointer;
    const size_t slash = ptr.rfind('/');
    // The pointer is split at its last slash into the parent and the key to change. For /stations
    // there is nothing before the slash and the parent is the record itself; for /stations/0 it is
    // the station list and the key is 0.
    json::value& parent = slash == 0 ? record : record.at_pointer(ptr.substr(0, slash));
    const std::string last = ptr.substr(slash + 1);
    if (parent.is_array()) {
      // In a list the last part of the pointer is an index, so it is read as a number.
      parent.as_array()[std::stoul(last)] = c.value;
    } else if (c.drop) {
      // The map is built anew without the dropped key, which keeps the remaining keys in their
      // order. Dropping differs from setting null: the cases test a missing destination and a null
      // stop name separately.
      json::object rebuilt;
      for (const auto& kv : parent.as_object())
        if (kv.key() != last) rebuilt.emplace(kv.key(), kv.value());
      parent = std::move(rebuilt);
    } else {
      parent.as_object()[last] = c.value;
    }
    // The test accepts an Error of whatever kind; another exception type would fail it.
    EXPECT_THROW(convert(record), Error);
  }
}

// The dias are converted side by side; a record with faults in several dias is still reported by
// its first fault in map order, whichever dia's work ends first.
TEST(ConvertDocument, FaultsInSeveralDiasReportTheFirstDia) {
  // The first dia has a type that is missing from the type table, and the two others have a time
  // that cannot be read. The faults differ so that the message shows which dia was reported.
  json::object trains =
      oneDia({train("1", {stop("A", "DN", "", "06:00", "", "急行"), stop("B", "DN", "06:10", "")})}, "平日");
  // oneDia wraps its trains under 平日 when no name is given, so the inner map is taken out again
  // and stored under the other names.
  for (const char* dia : {"土曜", "休日"})
    trains[dia] = oneDia({train("2", {stop("A", "DN", "", "6時"), stop("B", "DN", "06:10", "")})}).at("平日");
  json::object record = makeRecord(stationList({"A", "B"}), trains, typeTable({"普通"}));
  // One run could report the right dia by luck, because the order in which the work ends may
  // change from run to run. Twenty rounds make a dependence on that order more likely to show.
  for (int round = 0; round < 20; ++round)
    EXPECT_ERROR(convert(record), ErrorKind::input, AllOf(HasSubstr("平日"), HasSubstr("急行")));
}

}  // namespace
}  // namespace kestrune::oudia
