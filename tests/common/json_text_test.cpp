#include "common/json_text.h"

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
