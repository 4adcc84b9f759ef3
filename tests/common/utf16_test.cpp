#include "text/utf16.h"

#include <gtest/gtest.h>

namespace kestrune::utf16 {
namespace {

TEST(Utf16, WellFormedTextGoesBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"RECORD.json", u"RECORD.json"},
      {"C:\\Users\\ユーザー\\デスクトップ\\Kestrune", u"C:\\Users\\ユーザー\\デスクトップ\\Kestrune"},
      {"髙①㈱～〜", u"髙①㈱～〜"},
      {"\xF0\x9F\x9A\x83 \xF0\xA0\x80\x8B", u"\U0001F683 \U0002000B"},  // two surrogate pairs
      {"\xEF\xBF\xBF\xC2\x80", u"\uFFFF\u0080"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  const std::u16string high(1, u'\xD83D'), low(1, u'\xDE83');
  EXPECT_EQ(toUtf8(u"a" + high + u"b"),
            "a\xEF\xBF\xBD"
            "b");                                             // lone high surrogate
  EXPECT_EQ(toUtf8(u"a" + low), "a\xEF\xBF\xBD");             // lone low surrogate
  EXPECT_EQ(toUtf8(low + high), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a pair in the wrong order
  EXPECT_EQ(toUtf8(high), "\xEF\xBF\xBD");                    // cut short at the end
  EXPECT_EQ(fromUtf8("a\xFF"
                     "b"),
            u"a\uFFFD"
            "b");
  EXPECT_EQ(fromUtf8("\xE3\x81"), u"\uFFFD");                  // a character cut short
  EXPECT_EQ(fromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

}  // namespace
}  // namespace kestrune::utf16
