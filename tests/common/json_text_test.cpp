#include "common/json_text.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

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
      {"{\"a\": 1,\n \"b\": x}", "JSON として読めません (2 行 7 文字目、書き方に誤りがあります)"},
      {"{\"駅\": 1} x", "JSON として読めません (1 行 10 文字目、JSON の後に余分な文字があります)"},
      {"{\"a\": ", "JSON として読めません (1 行 7 文字目、途中で終わっています)"},
      {"{\"a\": \"\x93\x8c\"}",
       "JSON として読めません (1 行 8 文字目、書き方に誤りがあります)。UTF-8 ではない文字があります: UTF-8 "
       "で保存し直してください"},
  };
  for (const auto& c : cases) EXPECT_ERROR(json::parse(c.text), ErrorKind::value, c.message);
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
