// Type colours, type order and train names.
#include "export/oudia/type_helpers.h"

#include "common/error.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrune::oudia {
namespace {

TEST(CodeToOudColor, PlainAndBrighter) {
  struct Case {
    const char* code;
    const char* plain;
    const char* brighter;
  };
  const Case cases[] = {
      {"#FF8000", "000080FF", "000059FF"}, {"#0080C0", "00C08000", "00C06c00"},   {"#F80", "000088FF", "000064FF"},
      {"#FFFFFF", "00FFFFFF", "00FFffff"}, {"#808080", "00808080", "00808080"},   {"red", "00000000", "00000000"},
      {"#FF0000", "000000FF", "000000FF"}, {"xAABBCC", "00CCBBAA", "00CCb59f"},   {"#0000ff", "00ff0000", "00ff0000"},
      {"", "00000000", "00000000"},        {"#12345678", "00000000", "00000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codeToOudColor(c.code), c.plain) << c.code;
    EXPECT_EQ(codeToOudColor(c.code, true), c.brighter) << c.code;
  }
  // Plain copies the pairs unexamined; brighter has to read them.
  EXPECT_EQ(codeToOudColor("#GG0000"), "000000GG");
  EXPECT_THROW(codeToOudColor("#GG0000", true), Error);
}

TEST(TypeSort, RanksAndOrder) {
  const std::vector<std::string> ordered = {
      "直通", "各駅停車", "各停", "普通",     "区間快速", "快速", "特別快速", "新快速",   "特快", "区間準急",
      "準急", "区間急行", "急行", "快速急行", "通勤特急", "特急", "快特",     "ライナー", "回送", "線内普通"};
  const std::int64_t ranks[] = {
      3,    9,     10,     10,     99,     100,     103,     107,       1000,          9998,
      9999, 99999, 100000, 100100, 999999, 1000000, 1100000, 100000000, 10000000000LL, 10000000000LL};
  for (size_t i = 0; i < ordered.size(); ++i) EXPECT_EQ(typeSort(ordered[i]).first, ranks[i]) << ordered[i];
  EXPECT_EQ(typeSort("ホリデー快速ウィング").first, 3 + 100 + 100000000);
  EXPECT_EQ(typeSort("快速").second, "快速");

  std::vector<std::string> shuffled(ordered.rbegin(), ordered.rend());
  std::sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b) { return typeSort(a) < typeSort(b); });
  EXPECT_EQ(shuffled, ordered);
}

TEST(TrainName, FormatsAndNumbers) {
  struct Case {
    const char* format;
    const char* train;  // JSON object
    const char* name;
    const char* number;
  };
  const Case cases[] = {
      {"", R"({"name": "のぞみ", "type": "特急"})", "のぞみ", ""},
      {"", R"({"name": ["のぞみ", 1]})", "のぞみ", "1"},
      {"", R"({"name": ["", 0]})", "", ""},
      {"", R"({"name": [null, "3"]})", "", "3"},
      {"", R"({"name": []})", "", ""},
      {"", R"({"name": ["a"]})", "a", ""},
      {"", R"({"name": [5, false]})", "5", ""},
      {"", R"({"name": 0})", "", ""},
      {"%種別% %行先%行", R"({"type": "快速", "destination": "東京"})", "快速 東京行", ""},
      {"%両数%両 %両数%", R"({"car": 8})", "8両 8", ""},
      {"%両数%両", R"({"car": 0})", "0両", ""},
      {"[%種別%]%行先%", R"({"name": "あずさ", "type": false, "destination": null})", "あずさ []", ""},
      {"  \u3000 ", R"({"name": "あずさ"})", "あずさ", ""},
      {"%行先%", R"({"destination": "%種別%", "type": "急行"})", "%種別%", ""},
  };
  for (const auto& c : cases) {
    boost::json::object train = json::parse(c.train).as_object();
    EXPECT_EQ(formatTrainName(c.format, train), c.name) << c.format << " " << c.train;
    EXPECT_EQ(formatTrainNameNumber(train), c.number) << c.train;
  }
}

}  // namespace
}  // namespace kestrune::oudia
