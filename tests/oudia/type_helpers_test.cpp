// Types as written (colours, order, bold flags) and the trains' displayed names and numbers.
#include "common/error.h"

#include "convert_support.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kestrune::oudia {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// The written types of a record with these types and no trains.
std::vector<const WrittenNode*> writtenTypes(const json::object& types, WrittenNode& rosen) {
  // The caller owns rosen, and the nodes returned belong to it, so it must outlive every use of
  // the returned pointers.
  rosen = convertedRosen(makeRecord(stationList({"A"}), json::object{}, types));
  return rosen.all("Ressyasyubetsu");
}

// The colour is written with its channels reversed after a leading 00, so blue comes first and red
// last. The strongest channel keeps its value and the others move away from it by 1.3 times their
// distance, cut off to a whole number and not below 0. For #FF8000 the green 128 becomes 255 - 127
// * 1.3 = 89, which is 59 in hex. Equal channels, as in #808080, stay as they are.
TEST(TypeColour, BrightenedFromTheColourCode) {
  struct Case {
    const char* code;
    const char* colour;
  };
  // The length decides first: four characters have each digit doubled, seven are taken as they
  // stand, and other lengths give black. The first character is not checked, so xAABBCC is read.
  // The case of the hex digits matters too: the strongest channel keeps the code's own letters,
  // while the computed ones are lower case.
  const Case cases[] = {
      {"#FF8000", "000059FF"}, {"#0080C0", "00C06c00"}, {"#F80", "000064FF"},      {"#FFFFFF", "00FFffff"},
      {"#808080", "00808080"}, {"red", "00000000"},     {"#FF0000", "000000FF"},   {"xAABBCC", "00CCb59f"},
      {"#0000ff", "00ff0000"}, {"", "00000000"},        {"#12345678", "00000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    WrittenNode rosen;
    const auto types =
        writtenTypes(json::object{{"快速", json::object{{"short", "快"}, {"colorCode", c.code}}}}, rosen);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0]->at("JikokuhyouMojiColor"), c.colour);
    EXPECT_EQ(types[0]->at("DiagramSenColor"), c.colour);
  }
  // A code of the right length with digits that are not hex is an input error naming the type and
  // the colour; it does not fall back to black as "red" does.
  EXPECT_ERROR(convert(makeRecord(stationList({"A"}), json::object{},
                                  json::object{{"快速", json::object{{"short", "快"}, {"colorCode", "#GG0000"}}}})),
               ErrorKind::input, HasSubstr("種別「快速」の色「#GG0000」を読めません"));
}

TEST(TypeOrder, ByTheKeywordsRanksThenByName) {
  // 線内普通 stands last, among the types without a keyword, although it contains 普通: containing that
  // word is not enough to get its rank. 回送 and 線内普通 have no rank to tell them apart, so their
  // names decide.
  const std::vector<std::string> ordered = {
      "直通", "各駅停車", "各停", "普通",     "区間快速", "快速", "特別快速", "新快速",   "特快", "区間準急",
      "準急", "区間急行", "急行", "快速急行", "通勤特急", "特急", "快特",     "ライナー", "回送", "線内普通"};
  // Given in reverse, with one type whose keywords add up between two others.
  json::object types;
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
    types[*it] = json::object{{"short", "s"}, {"colorCode", "#000000"}};
  types["ホリデー快速ウィング"] = json::object{{"short", "s"}, {"colorCode", "#000000"}};
  std::vector<std::string> expected = ordered;
  // 3 + 100 + 100000000: after ライナー (100000000), before the types without a keyword.
  expected.insert(expected.begin() + 18, "ホリデー快速ウィング");
  WrittenNode rosen;
  std::vector<std::string> written;
  std::vector<std::string> bold;
  // Names and bold flags are collected in one pass, so the same index in both lists is the same
  // type.
  for (const WrittenNode* t : writtenTypes(types, rosen)) {
    written.push_back(t->at("Syubetsumei"));
    bold.push_back(t->at("DiagramSenIsBold"));
  }
  EXPECT_EQ(written, expected);
  // The stopping types are not bold.
  for (std::size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(bold[i], written[i] == "普通" || written[i] == "各駅停車" || written[i] == "各停" ? "0" : "1")
        << written[i];
}

// With a blank format the train's own name is used; otherwise the filled-in format follows the
// name after a space, as in "あずさ [特急]". A name given as a list holds the name and then the number.
TEST(TrainName, FormatsAndNumbers) {
  struct Case {
    const char* format;
    const char* fields;  // the train's members besides number, note and timetable (JSON map)
    const char* type;    // the stops' type
    const char* name;
    const char* number;
  };
  // Empty values differ by field: a name of 0, null or "" is written as nothing, but a car count
  // of 0 still gives "0両", and only false leaves it out. A format of blanks alone, U+3000
  // included, counts as no format. Inserted text is not expanded again, so a destination of "%種別%"
  // stays as it is.
  const Case cases[] = {
      {"", R"({"name": "のぞみ"})", "特急", "のぞみ", ""},
      {"", R"({"name": ["のぞみ", 1]})", "特急", "のぞみ", "1"},
      {"", R"({"name": ["", 0]})", "普通", "", ""},
      {"", R"({"name": [null, "3"]})", "普通", "", "3"},
      {"", R"({"name": []})", "普通", "", ""},
      {"", R"({"name": ["a"]})", "普通", "a", ""},
      {"", R"({"name": [5, false]})", "普通", "5", ""},
      {"", R"({"name": ["b", []]})", "普通", "b", "[]"},
      {"", R"({"name": 0})", "普通", "", ""},
      {"", R"({"name": 1.5})", "普通", "1.5", ""},
      {"%種別% %行先%行", R"({"destination": "東京"})", "快速", "快速 東京行", ""},
      {"%両数%両 %両数%", R"({"car": 8})", "普通", "8両 8", ""},
      {"%両数%両", R"({"car": 0})", "普通", "0両", ""},
      {"[%種別%]%行先%%両数%", R"({"name": "あずさ", "car": false})", "特急", "あずさ [特急]", ""},
      {"%行先%", R"({"destination": true})", "普通", "True", ""},
      {"  \u3000 ", R"({"name": "あずさ"})", "特急", "あずさ", ""},
      {"%行先%", R"({"destination": "%種別%"})", "急行", "%種別%", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.fields);
    json::object t = train("1", {stop("A", "DN", "", "06:00", "", c.type), stop("B", "DN", "06:10", "", "", c.type)});
    // Without this, the cases that give no name would run with whatever name the helper put in.
    t.erase("name");
    // The parsed value needs a name of its own: the loop below refers into it, and a temporary
    // could be gone before the first pass.
    const json::value fields = json::parse(c.fields);
    for (const auto& [key, value] : fields.as_object()) t[key] = value;
    const auto dias = convertDias(stationList({"A", "B"}), oneDia({t}), typeTable({c.type}),
                                  json::object{{"trainNameFormat", c.format}});
    EXPECT_EQ(dias[0].down.at(0).at("Ressyamei"), c.name);
    EXPECT_EQ(dias[0].down.at(0).at("Gousuu"), c.number);
  }
}

}  // namespace
}  // namespace kestrune::oudia
