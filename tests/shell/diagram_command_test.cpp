// `kestrune diagram` and the diagrams the page is given: Kestrune's own files (every output),
// files of the editors, and the failures.
#include "app/driver.h"
#include "page/diagram_page.h"
#include "page/diagram_view.h"
#include "text/unicode.h"

#include "shell_test_support.h"
#include "support/expect_error.h"
#include "support/svg_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>

namespace kestrune::shell {
namespace {

using kestrune::testing::clock;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;

struct Outcome {
  int exitCode;
  std::string out, err;
};

// Runs the command in-process with string streams in place of the console, so a test can check the
// exit code, the drawing and the messages separately. With the default empty output name the SVG
// lands in out.
Outcome diagram(const std::string& file, const std::string& dia = "", const std::string& output = "") {
  std::ostringstream out, err;
  int code = runDiagram(file, dia, output, out, err);
  return {code, out.str(), err.str()};
}

// A null arr or dep becomes a JSON null, as at a train's first stop (no arrival) and its last (no
// departure). The test has to come first because a JSON string can't be built from a null pointer.
boost::json::object stopEntry(const char* name, const char* direction, const char* arr, const char* dep) {
  return {{"name", name},
          {"direction", direction},
          {"arr", arr ? boost::json::value(arr) : nullptr},
          {"dep", dep ? boost::json::value(dep) : nullptr},
          {"platform", ""},
          {"number", ""},
          {"type", "普通"},
          {"destination", nullptr},
          {"note", boost::json::array{}}};
}

// The type given here must be a key of the record's "types" object, which is where recordText()
// sets its colour.
boost::json::object trainEntry(const char* number, boost::json::array timetable) {
  return {{"number", number},
          {"origin", nullptr},
          {"destination", nullptr},
          {"type", "普通"},
          {"name", boost::json::array{"", 0}},
          {"note", boost::json::array{}},
          {"timetable", std::move(timetable)}};
}

// A record of three stations, a down train and an up train, in one dia.
std::string recordText() {
  // These times are repeated as the expected events in KestrunesOwnFilesInEveryOutput, so change
  // both together. The up train lists its stops in running order, from 丙 back to 甲.
  boost::json::object trains{
      {"1", trainEntry("101", {stopEntry("甲", "DN", nullptr, "06:00"), stopEntry("乙", "DN", "06:05", "06:06"),
                               stopEntry("丙", "DN", "06:12", nullptr)})},
      {"2", trainEntry("102", {stopEntry("丙", "UP", nullptr, "07:00"), stopEntry("乙", "UP", "07:04", "07:05"),
                               stopEntry("甲", "UP", "07:09", nullptr)})}};
  boost::json::object record{{"railwayData", {{"name", "図線"}}},
                             {"stations", boost::json::array{{{"name", "甲"}}, {{"name", "乙"}}, {{"name", "丙"}}}},
                             {"types", {{"普通", {{"short", "普"}, {"colorCode", "#3366cc"}}}}},
                             {"trains", {{"平日", std::move(trains)}}}};
  return boost::json::serialize(record);
}

// Conversions and hand-written inputs share one temporary directory per test. The scope is
// initialised from app, so app must stay declared before it; it is then also destroyed after it.
class DiagramCommandTest : public ::testing::Test {
 protected:
  App app;
  TempDir dir;
  testing::PageScope scope{app};
  void SetUp() override { app.setOutputDir(dir.path.string()); }
  // Converts the sample record and returns the path of the written file. A failed conversion is
  // recorded without stopping the test, and the empty path then goes on to the caller.
  std::string convert(const char* output) {
    auto path = runConversion(app, "json", boost::json::object{{"jsonData", recordText()}}, output, nullptr);
    EXPECT_TRUE(path);
    return path.value_or("");
  }
  std::string write(const std::string& name, std::string_view bytes) {
    testing::writeBytes(dir.at(name), bytes);
    return paths::toUtf8(dir.at(name));
  }
};

TEST_F(DiagramCommandTest, KestrunesOwnFilesInEveryOutput) {
  // Each event pairs a station's index in the record with a time. 乙 appears twice per train, for
  // arrival and departure, and the up train counts its stations down from 2 to 0.
  const std::map<std::pair<std::string, int>, std::vector<kestrune::testing::ExpectedEvent>> expected{
      {{"Kudari", 0}, {{0, clock(6, 0)}, {1, clock(6, 5)}, {1, clock(6, 6)}, {2, clock(6, 12)}}},
      {{"Nobori", 0}, {{2, clock(7, 0)}, {1, clock(7, 4)}, {1, clock(7, 5)}, {0, clock(7, 9)}}}};
  std::string oud2Svg;
  for (const char* output : {"OuDia", "OuDiaSecond"}) {
    const std::string file = convert(output);
    const Outcome r = diagram(file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto d = kestrune::testing::readSvg(r.out);
    kestrune::testing::expectVerticesAtTimes(d, expected);
    kestrune::testing::expectTwoDecimals(d);
    // 400 is read as 4:00, and 4 × 3600 gives 14400 seconds.
    EXPECT_EQ(d.root.at("data-kiten"), "14400");  // KitenJikoku=400
    EXPECT_EQ(d.trains.size(), 2u);
    // The type's colour as the file holds it (00BBGGRR).
    std::smatch color;
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string bytes = testing::readBytes(file);
    ASSERT_TRUE(std::regex_search(bytes, color,
                                  std::regex("DiagramSenColor=00([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})")));
    std::string stroke = "#";
    // The groups hold blue, green and red in file order, while SVG wants red first: 00CC6633
    // becomes #3366cc once lowered.
    for (int pair : {3, 2, 1}) stroke += color[pair].str();
    for (char& c : stroke) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(d.trains[0].stroke, stroke);
    EXPECT_EQ(d.trains[0].number, "101");
    if (std::string(output) == "OuDiaSecond") oud2Svg = r.out;
  }
  // A record is drawn as its OuDiaSecond conversion.
  const auto page = diagramForPage(*readEditorText(writtenFileText(convert("json")), "record"), 0);
  // The comparison is of the whole SVG text, so any difference between the page's drawing and the
  // command's fails here.
  EXPECT_EQ(page.at("svg").as_string(), oud2Svg);
  EXPECT_EQ(page.at("dias"), (boost::json::array{"平日"}));
}

TEST_F(DiagramCommandTest, OutputGoesToTheNamedFileOnly) {
  const std::string target = paths::toUtf8(dir.at("図.svg"));
  // Existing content shows that the file is replaced: appended output would still begin with
  // "old".
  testing::writeBytes(dir.at("図.svg"), "old");
  const Outcome r = diagram(convert("OuDiaSecond"), "0", target);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(testing::readBytes(dir.at("図.svg")), StartsWith("<svg "));
}

TEST_F(DiagramCommandTest, BadInputFailsWithTheReadersMessageAndWritesNothing) {
  const std::string target = paths::toUtf8(dir.at("out.svg"));
  // The expected messages pin down positions: EkiJikoku=x;600 stands on the sixth line of its
  // file, and dia 2 is one past the last index, since counting starts at 0.
  const struct {
    const char* name;
    std::string bytes;
    const char* dia;
    const char* message;
  } cases[] = {
      {"plain.txt", "hello\n", "", "OuDia / OuDiaSecond のファイルではありません"},
      {"bad.oud", "FileType=OuDia.1.02\n\xFF\xFF\n", "", "バイト目"},
      {"times.oud2", "FileType=OuDiaSecond.1.09\nRosen.\nDia.\nKudari.\nRessya.\nEkiJikoku=x;600\n.\n.\n.\n.\n", "",
       "6 行目"},
      {"two.oud2", "FileType=OuDiaSecond.1.09\nRosen.\nDia.\nDiaName=平日\n.\nDia.\nDiaName=休日\n.\n.\n", "2",
       "ダイヤ 2 はありません (このファイルのダイヤは 0: 平日、1: 休日 です)"},
  };
  for (const auto& c : cases) {
    const Outcome r = diagram(write(c.name, c.bytes), c.dia, target);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.at("out.svg"))) << c.name;
  }
  const Outcome missing = diagram(paths::toUtf8(dir.at("none.oud2")));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("ファイルが見つかりません"));
  // A dia that is not a number is a usage error with exit code 2, whereas unreadable input or a
  // dia out of range gives 1.
  const Outcome usage = diagram(convert("OuDia"), "first");
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_THAT(usage.err, HasSubstr("--dia"));
}

TEST_F(DiagramCommandTest, FileWithoutTrainsDrawsItsStationsAndSaysSo) {
  // Having no trains is no failure: the exit code stays 0, both stations are drawn, and the notice
  // goes to the error stream, apart from the SVG.
  const Outcome r = diagram(write("empty.oud2",
                                  "FileType=OuDiaSecond.1.09\nRosen.\nEki.\nEkimei=甲\n.\nEki.\n"
                                  "Ekimei=乙\n.\nDia.\nDiaName=平日\nKudari.\n.\nNobori.\n.\n.\n.\n"));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(kestrune::testing::readSvg(r.out).stationY.size(), 2u);
  EXPECT_THAT(r.err, HasSubstr("ダイヤ 0 (平日) には列車がありません"));
}

// In byte text, each character from U+0000 to U+00FF stands for the byte of the same value.
TEST(DiagramBytes, EveryByteComesBackAndOtherCharactersAreRefused) {
  std::string bytes, text;
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
    // From 0x80 on, the encoded character takes two bytes, so 0xE9 is passed in as C3 A9 and must
    // come back as one byte.
    text += unicode::encode(std::u32string(1, static_cast<char32_t>(b)));
  }
  EXPECT_EQ(bytesOfByteText(text), bytes);
  // あ is U+3042, above 0xFF, so no single byte can stand for it; the next case ends after a lead
  // byte with no continuation.
  EXPECT_ERROR(bytesOfByteText("a\xE3\x81\x82"), ErrorKind::input, HasSubstr("バイト列"));
  EXPECT_ERROR(bytesOfByteText("a\xC3"), ErrorKind::input, HasSubstr("バイト列"));
}

}  // namespace
}  // namespace kestrune::shell
