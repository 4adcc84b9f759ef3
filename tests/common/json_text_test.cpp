#include "text/json_text.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

namespace json = kestrune::json;

TEST(JsonText, AsciiOnlyTextEscapesEveryCharacterOutsideAscii) {
  const struct {
    std::string text;
    std::string ascii;  // the one-line form with asciiOnly
  } cases[] = {
      {"abc", R"("abc")"},
      {"東京", R"("\u6771\u4eac")"},
      {"\U0001F683", R"("\ud83d\ude83")"},  // a surrogate pair
      {"a\tb\x01\x7f", R"("a\tb\u0001\u007f")"},
      // Ill-formed bytes are one U+FFFD each, and the text after them is read as it is.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xE6\x9D", R"("\ufffd")"},                    // cut off at the end
      {"\xED\xA0\x80!", R"("\ufffd\ufffd\ufffd!")"},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::writeOneLine(boost::json::value(c.text), true), c.ascii) << c.text;
  }
  EXPECT_EQ(json::writeOneLine(boost::json::value("東京\x7f"), false), "\"東京\x7f\"");
}

TEST(JsonText, NestingPastTheBoundIsRefusedWithItsPlace) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(json::writeOneLine(json::parse(nested(json::kMaxDepth)), false), nested(json::kMaxDepth));
  const std::string limit = std::to_string(json::kMaxDepth);
  const std::string pastBound = std::to_string(json::kMaxDepth + 1);
  EXPECT_ERROR(json::parse(nested(json::kMaxDepth + 1)), kestrune::ErrorKind::input,
               "JSON の入れ子が深すぎます (上限 " + limit + " 段): 1 行 " + pastBound + " 列");
  // Maps count as lists do; the place is that of the line it happens on, in characters.
  std::string deepMaps = "{\"名前\": 1,\n\"x\": ";
  for (int i = 0; i < json::kMaxDepth; ++i) deepMaps += "{\"a\":";
  EXPECT_ERROR(json::parse(deepMaps + "1}"), kestrune::ErrorKind::input,
               ::testing::EndsWith(": 2 行 " + std::to_string(6 + 5 * (json::kMaxDepth - 1)) + " 列"));
}

// A value built in memory may be deeper than any text parse accepts: it is written all the same.
TEST(JsonText, WritesAValueOfAnyDepthInEveryLayout) {
  // Lists nested `depth` deep around {"k": 1}, freed with their arena in one go (a value this deep
  // cannot be freed member by member).
  boost::json::monotonic_resource arena;
  const auto nested = [&arena](int depth) {
    boost::json::value root(boost::json::array_kind, &arena);
    boost::json::array* inner = &root.get_array();
    for (int i = 1; i < depth; ++i) inner = &inner->emplace_back(boost::json::array()).get_array();
    inner->emplace_back(boost::json::object{{"k", 1}});
    return root;
  };
  constexpr int kDeep = 200000;
  const std::string oneLine = json::writeOneLine(nested(kDeep), false);
  EXPECT_TRUE(oneLine == std::string(kDeep, '[') + "{\"k\": 1}" + std::string(kDeep, ']')) << oneLine.substr(0, 20);
  // The indented layouts grow with the square of the depth.
  constexpr int kIndented = 2000;
  const std::string record = json::writeRecord(nested(kIndented));
  EXPECT_TRUE(record.starts_with("[\n\t[\n\t\t[")) << record.substr(0, 20);
  EXPECT_TRUE(record.find("\n" + std::string(kIndented, '\t') + "{\n" + std::string(kIndented + 1, '\t') +
                          "\"k\": 1\n" + std::string(kIndented, '\t') + "}\n" + std::string(kIndented - 1, '\t') +
                          "]\n") != std::string::npos);
  EXPECT_TRUE(record.ends_with("\n\t\t]\n\t]\n]"));
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2 * kIndented + 2);

  // The layouts of a small mixed value.
  const boost::json::value mixed = boost::json::parse(R"({"a": [1, {}, [], {"b": null}], "c": "x"})");
  EXPECT_EQ(json::writeOneLine(mixed, false), R"({"a": [1, {}, [], {"b": null}], "c": "x"})");
  EXPECT_EQ(json::write(mixed, {"", false, true}), R"({"a":[1,{},[],{"b":null}],"c":"x"})");
  EXPECT_EQ(json::write(mixed, {"  ", false}),
            "{\n  \"a\": [\n    1,\n    {},\n    [],\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": \"x\"\n}");
}

}  // namespace

namespace kestrune {
namespace {

namespace json = kestrune::json;

// A text that is not JSON is refused with the place where it stops being JSON, in words, and a
// hint when the text is not UTF-8 (a file saved as Shift_JIS).
TEST(JsonText, AParseErrorNamesItsLineAndColumn) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{\"a\": 1,\n \"b\": x}", "JSON として読めません (2 行 7 列、書き方に誤りがあります)"},
      {"{\"駅\": 1} x", "JSON として読めません (1 行 10 列、JSON の後に余分な文字があります)"},
      {"{\"a\": ", "JSON として読めません (1 行 7 列、途中で終わっています)"},
      {"{\"a\": \"\x93\x8c\"}",
       "JSON として読めません (1 行 8 列、書き方に誤りがあります)。UTF-8 ではない文字があります: UTF-8 "
       "で保存し直してください"},
  };
  for (const auto& c : cases) EXPECT_ERROR(json::parse(c.text), ErrorKind::input, c.message);
}

// The value is made in the storage it is handed (a record's arena), as boost::json::parse makes it.
TEST(JsonText, TheValueLivesInTheStorageHandedIn) {
  boost::json::monotonic_resource arena;
  const boost::json::storage_ptr storage(&arena);
  const boost::json::value v = json::parse(R"({"a": [1, "x"]})", storage);
  EXPECT_EQ(v.storage().get(), storage.get());
  EXPECT_EQ(v.at("a").storage().get(), storage.get());
}

}  // namespace
}  // namespace kestrune
