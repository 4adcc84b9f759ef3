// The diagram of a dia as its SVG shows it: vertices at their times and stations on one time
// axis, the station spacing, and the styles taken from the train types.
#include "diagram/layout.h"
#include "diagram/svg.h"
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "oudia/oud_text.h"

#include "support/expect_error.h"
#include "support/svg_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::diagram {
namespace {

using testing::clock;
using testing::ExpectedEvent;
using ::testing::HasSubstr;

// An OuDia.1.02 document as the editors save it: HMM and HMMSS times side by side, a type with
// dashes, an express that passes two stations, a train past midnight, one that runs past the
// diagram's end (4:00), an arrival and departure at the same time, and a second dia.
constexpr const char* kLine = R"(FileType=OuDia.1.02
Rosen.
Rosenmei=試験線
Eki.
Ekimei=甲
Ekijikokukeisiki=Jikokukeisiki_Hatsu
Ekikibo=Ekikibo_Syuyou
.
Eki.
Ekimei=乙
Ekikibo=Ekikibo_Ippan
.
Eki.
Ekimei=丙
Ekikibo=Ekikibo_Ippan
.
Eki.
Ekimei=丁
Ekikibo=Ekikibo_Syuyou
.
Ressyasyubetsu.
Syubetsumei=普通
DiagramSenColor=00000000
DiagramSenStyle=SenStyle_Jissen
.
Ressyasyubetsu.
Syubetsumei=快速
DiagramSenColor=00FF8000
DiagramSenStyle=SenStyle_Hasen
DiagramSenIsBold=1
.
Dia.
DiaName=平日
Kudari.
Ressya.
Houkou=Kudari
Syubetsu=0
Ressyabangou=101
Ressyamei=はじめ
EkiJikoku=1;60000,1;60530/60600,1;61015/61045,1;61500/
.
Ressya.
Houkou=Kudari
Syubetsu=1
Ressyabangou=201
EkiJikoku=1;2350,2,2,1;005/
.
Ressya.
Houkou=Kudari
Syubetsu=0
Ressyabangou=301
EkiJikoku=1;350,1;357/357,1;404/405,1;410/
.
.
Nobori.
Ressya.
Houkou=Nobori
Syubetsu=0
Ressyabangou=102
EkiJikoku=1;70000,1;70500/70530,2;70800,1;71200/
.
.
.
Dia.
DiaName=休日
Kudari.
Ressya.
Houkou=Kudari
Syubetsu=1
Ressyabangou=901
EkiJikoku=1;800,1;810/811
.
.
Nobori.
.
.
KitenJikoku=400
.
)";

testing::SvgDiagram draw(const std::string& text, size_t dia = 0) {
  return testing::readSvg(toSvg(makeLayout(*oudia::fromOud(text), dia)));
}

TEST(DiagramSvg, EveryVertexLiesAtItsTimeAndStation) {
  const auto d = draw(kLine);
  ASSERT_EQ(d.stationY.size(), 4u);
  testing::expectVerticesAtTimes(
      d, {{{"Kudari", 0},
           {{0, clock(6, 0)},
            {1, clock(6, 5, 30)},
            {1, clock(6, 6)},
            {2, clock(6, 10, 15)},
            {2, clock(6, 10, 45)},
            {3, clock(6, 15)}}},
          // The passed stations have no time: the line runs straight from 甲 to 丁, over midnight.
          {{"Kudari", 1}, {{0, clock(23, 50)}, {3, clock(0, 5)}}},
          // Arrival and departure at the same time are both vertices.
          {{"Kudari", 2},
           {{0, clock(3, 50)},
            {1, clock(3, 57)},
            {1, clock(3, 57)},
            {2, clock(4, 4)},
            {2, clock(4, 5)},
            {3, clock(4, 10)}}},
          // Up trains list the stations from the last; a passing time is a vertex.
          {{"Nobori", 0},
           {{3, clock(7, 0)}, {2, clock(7, 5)}, {2, clock(7, 5, 30)}, {1, clock(7, 8)}, {0, clock(7, 12)}}}});
  testing::expectTwoDecimals(d);
  // Only the train that runs past 4:00 the next day is drawn twice.
  EXPECT_EQ(d.train("Kudari", 0).size(), 1u);
  EXPECT_EQ(d.train("Kudari", 1).size(), 1u);
  EXPECT_EQ(d.train("Kudari", 2).size(), 2u);
  EXPECT_EQ(d.trains.size(), 5u);
  EXPECT_EQ(d.train("Kudari", 2).front()->number, "301");
}

TEST(DiagramSvg, AnotherDiaHasItsOwnTrains) {
  const auto d = draw(kLine, 1);
  EXPECT_EQ(d.root.at("data-dia"), "1");
  ASSERT_EQ(d.trains.size(), 1u);
  EXPECT_EQ(d.trains[0].number, "901");
  testing::expectVerticesAtTimes(d, {{{"Kudari", 0}, {{0, clock(8, 0)}, {1, clock(8, 10)}, {1, clock(8, 11)}}}});
}

TEST(DiagramSvg, TypesGiveColourWeightAndDashes) {
  const auto d = draw(kLine);
  const auto& local = *d.train("Kudari", 0).front();
  const auto& rapid = *d.train("Kudari", 1).front();
  EXPECT_EQ(local.stroke, "#000000");
  EXPECT_EQ(rapid.stroke, "#0080ff");  // 00BBGGRR
  EXPECT_EQ(local.attrs.count("stroke-dasharray"), 0u);
  EXPECT_EQ(rapid.attrs.count("stroke-dasharray"), 1u);
  EXPECT_GT(std::stod(rapid.attrs.at("stroke-width")), std::stod(local.attrs.at("stroke-width")));
  EXPECT_EQ(local.attrs.at("data-name"), "はじめ");
  // Main stations (Ekikibo_Syuyou) get the bolder line.
  EXPECT_GT(d.stationLines.at(0).number("stroke-width"), d.stationLines.at(1).number("stroke-width"));
  EXPECT_EQ(d.stationLines.at(3).number("stroke-width"), d.stationLines.at(0).number("stroke-width"));
}

TEST(DiagramSvg, StationsAreSpacedByTheShortestRunningTime) {
  // 甲–乙 shortest 4:00 (102), 乙–丙 2:30 (102), 丙–丁 4:15 (101); 201 passes without times.
  auto d = draw(kLine);
  const double unit = (d.stationY[1] - d.stationY[0]) / 240;
  EXPECT_NEAR(d.stationY[2] - d.stationY[1], 150 * unit, 1e-6);
  EXPECT_NEAR(d.stationY[3] - d.stationY[2], 255 * unit, 1e-6);

  // S0–S1 2 min (a running time of 0 does not count), S1–S2 8 min, S2–S3 20 s raised to the
  // 1-minute floor, S3–S4 untimed: the median gap, 2 min.
  d = draw(R"(FileType=OuDiaSecond.1.09
Rosen.
Eki.
Ekimei=S0
.
Eki.
Ekimei=S1
.
Eki.
Ekimei=S2
.
Eki.
Ekimei=S3
.
Eki.
Ekimei=S4
.
Dia.
Kudari.
Ressya.
EkiJikoku=1;60000,1;60200/60200,1;61000/
.
Ressya.
EkiJikoku=1;70000,1;70000/
.
Ressya.
EkiJikoku=,,1;80000,1;80020/
.
.
Nobori.
.
.
.
)");
  const double minute = (d.stationY[1] - d.stationY[0]) / 2;
  EXPECT_NEAR(d.stationY[2] - d.stationY[1], 8 * minute, 1e-6);
  EXPECT_NEAR(d.stationY[3] - d.stationY[2], 1 * minute, 1e-6);
  EXPECT_NEAR(d.stationY[4] - d.stationY[3], 2 * minute, 1e-6);
  EXPECT_EQ(d.root.at("data-kiten"), "0");  // no KitenJikoku: 0:00
}

TEST(DiagramSvg, FileWithoutTrainsDrawsItsStations) {
  const std::string svg = toSvg(makeLayout(*oudia::fromOud("FileType=OuDia.1.02\nRosen.\nEki.\nEkimei=A\n.\nEki.\n"
                                                           "Ekimei=B\n.\n.\n"),
                                           0));
  const auto d = testing::readSvg(svg);
  EXPECT_EQ(d.stationY.size(), 2u);
  EXPECT_TRUE(d.trains.empty());
  EXPECT_THAT(svg, HasSubstr("列車がありません"));
}

// The hour lines stand at the hours of the clock, whatever minute the diagram starts at.
TEST(DiagramSvg, HourLinesFollowTheClock) {
  const std::string svg =
      toSvg(makeLayout(*oudia::fromOud("FileType=OuDia.1.02\nRosen.\nKitenJikoku=435\nEki.\nEkimei=A\n.\n.\n"), 0));
  const auto root = testing::readSvg(svg).root;
  const double left = std::stod(root.at("data-plot-left")), perSecond = std::stod(root.at("data-x-per-second"));
  static const std::regex hourLine(R"re(<line class="hour" x1="([0-9.]+)")re");
  static const std::regex label(R"re(<text class="hour-label" x="([0-9.]+)" y="[0-9.]+">([0-9]+)</text>)re");
  std::vector<double> hours;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), hourLine); it != std::sregex_iterator(); ++it)
    hours.push_back(std::stod((*it)[1]));
  ASSERT_EQ(hours.size(), 24u);  // 5:00 to 4:00 the next day
  for (size_t i = 0; i < hours.size(); ++i)
    EXPECT_NEAR((hours[i] - left) / perSecond + (4 * 3600 + 35 * 60), (5 + static_cast<double>(i)) * 3600, 0.5);
  std::smatch first;
  ASSERT_TRUE(std::regex_search(svg, first, label));
  EXPECT_EQ(first[2], "5");
  EXPECT_NEAR(std::stod(first[1]), hours[0], 0.006);
}

TEST(DiagramLayout, RefusesWhatItCannotDraw) {
  EXPECT_ERROR(makeLayout(*oudia::fromOud(kLine), 2), ErrorKind::input,
               "ダイヤ 2 はありません (このファイルのダイヤは 0: 平日、1: 休日 です)");
  EXPECT_ERROR(makeLayout(*oudia::fromOud("FileType=OuDia.1.02\n"), 0), ErrorKind::input, HasSubstr("Rosen"));
}

// Times that go back and forth make each step a day long; such a train is still drawn twice at
// most, so a small file cannot make a huge picture.
TEST(DiagramSvg, ATrainLongerThanADayIsDrawnTwiceAtMost) {
  std::string times = "1;600";
  for (int i = 0; i < 40; ++i) times += i % 2 ? ",1;600/" : ",1;559/";
  std::string text = "FileType=OuDiaSecond.1.09\nRosen.\n";
  for (int i = 0; i < 41; ++i) text += "Eki.\nEkimei=S" + std::to_string(i) + "\n.\n";
  text += "Dia.\nKudari.\nRessya.\nEkiJikoku=" + times + "\n.\n.\n.\n.\n";
  const auto d = draw(text);
  ASSERT_EQ(d.trains.size(), 2u);
  EXPECT_EQ(d.trains[0].points.size(), 41u);
}

TEST(DiagramLayout, UnreadableTimesAreLeftOutAndCounted) {
  std::string text = kLine;
  text.replace(text.find("1;61015/61045"), 13, "1;61x15/61045");
  const Layout layout = makeLayout(*oudia::fromOud(text), 0);
  EXPECT_EQ(layout.skippedTimes, 1u);
  EXPECT_EQ(layout.firstSkipped, "下り 1 本目 駅 3: 61x15");
  EXPECT_EQ(layout.trains[0].events.size(), 5u);
}

// A converted record's document holds its station times in the converter's own form: drawn from
// the document, each dia is what its written text gives.
TEST(DiagramSvg, AConvertedDocumentIsDrawnAsItsText) {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/convert/record.json", std::ios::binary);
  std::stringstream record;
  record << in.rdbuf();
  const auto document = oudia::buildDocument(model::read(record.str()), {});
  const auto written = oudia::fromOud(oudia::toOud(*document, 2));
  for (size_t dia = 0; dia < diaNames(*document).size(); ++dia) {
    SCOPED_TRACE(dia);
    const Layout fromDocument = makeLayout(*document, dia);
    EXPECT_FALSE(fromDocument.trains.empty());
    EXPECT_EQ(toSvg(fromDocument), toSvg(makeLayout(*written, dia)));
  }
}

}  // namespace
}  // namespace kestrune::diagram
