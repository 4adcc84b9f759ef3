#include "text/unicode.h"

#include <gtest/gtest.h>

namespace u = kestrune::unicode;

namespace {

struct CharCase {
  char32_t cp;
  bool printable;
  bool space;
  int digit;  // -1 when not a decimal digit
};

const CharCase kChars[] = {
    {U'A', true, false, -1},      {U' ', true, true, -1},   {U'\t', false, true, -1},
    {U'\n', false, true, -1},     {0x1C, false, true, -1},  // file separator: a control that counts as white space
    {0x1B, false, false, -1},                               // escape: a control that does not
    {0x85, false, true, -1},                                // next line
    {0xA0, false, true, -1},                                // no-break space
    {0x3000, false, true, -1},                              // ideographic space
    {0x2028, false, true, -1},                              // line separator
    {0x2029, false, true, -1},                              // paragraph separator
    {0x200B, false, false, -1},                             // zero width space is a format character, not white space
    {0xFEFF, false, false, -1},                             // byte-order mark
    {0xE000, false, false, -1},                             // private use
    {0x0378, false, false, -1},                             // unassigned
    {0x10FFFF, false, false, -1}, {U'東', true, false, -1}, {U'ｱ', true, false, -1},  // half-width kana
    {U'〜', true, false, -1},                                                         // U+301C
    {U'①', true, false, -1},  // circled digit: a number, but not a decimal digit
    {U'0', true, false, 0},       {U'9', true, false, 9},   {0xFF10, true, false, 0},  // full-width 0
    {0xFF17, true, false, 7},                                                          // full-width 7
    {0x0669, true, false, 9},                                                          // Arabic-Indic nine
    {0x1D7D7, true, false, 9},  // mathematical bold nine (first of several runs in one block)
    {0x1D7E5, true, false, 3},  // mathematical sans-serif three (a later run in that block)
};

TEST(UnicodeCategories, TableOfCharacters) {
  for (const auto& c : kChars) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.cp));
    EXPECT_EQ(u::isPrintable(c.cp), c.printable);
    EXPECT_EQ(u::isSpace(c.cp), c.space);
    EXPECT_EQ(u::isDecimalDigit(c.cp), c.digit >= 0);
    EXPECT_EQ(u::digitValue(c.cp), c.digit);
  }
}

TEST(UnicodeCodec, DecodeEncodeRoundTripAndLength) {
  const std::string text = "A東京\u3000駅🚃";
  const std::u32string cps = u::decode(text);
  EXPECT_EQ(cps, (std::u32string{U'A', U'東', U'京', 0x3000, U'駅', 0x1F683}));
  EXPECT_EQ(u::encode(cps), text);
  EXPECT_EQ(u::length(text), 6u);
}

TEST(UnicodeCodec, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  } cases[] = {
      {"a\xFF"
       "b",
       U"a\uFFFDb"},  // stray byte
      {"\xE6\x9D"
       "x",
       U"\uFFFDx"},                                       // truncated 3-byte sequence: one replacement
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/': both bytes are invalid
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE6\x9D\xB1", U"東"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::decode(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(u::length(c.bytes), c.expected.size()) << c.bytes;
  }
  EXPECT_EQ(u::encode(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
}

TEST(UnicodeText, StripRemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\u3000 東京\u3000駅 \t\r\n\u3000", "東京\u3000駅"},
      {"\u00A0x\u0085", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space stays
      {" \u3000 ", ""},
      {"", ""},
      {"\x1F x \x1C", "x"},
      // Ill-formed bytes are characters of their own, never white space, at either end: a stray
      // continuation byte after a space character, a space character cut short, a stray byte.
      {"x\xC2\x85\x80", "x\xC2\x85\x80"},
      {"x\xE3\x80\x80\x80 ", "x\xE3\x80\x80\x80"},
      {" x \xE3\x80", "x \xE3\x80"},
      {"\xE3\x80 x", "\xE3\x80 x"},
      {"\u3000x\xFF\u3000", "x\xFF"},
      {"x\x80\x80\x80\u3000", "x\x80\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::strip(c.in), c.out) << c.in;
    // The view form gives the same characters, inside the text it was given.
    const std::string_view view = u::stripView(c.in);
    EXPECT_EQ(view, c.out) << c.in;
    EXPECT_TRUE(view.empty() || (view.data() >= c.in.data() && view.data() + view.size() <= c.in.data() + c.in.size()));
  }
}

TEST(UnicodeCodec, ValidPrefixEndsAtTheFirstIllFormedByte) {
  const struct {
    std::string bytes;
    size_t valid;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"0123456789abcdef", 16},
      {"012345678\xFF", 9},  // after a whole block of ASCII
      {"\xFF"
       "01234567",
       0},
      {"東京駅 and 0123456789", 24},
      {"0123456\xE6\x9D\xB1x", 11},  // a sequence across a block's end
      {"01234567\xE6\x9D", 8},       // cut short at the end
      {"ab\xED\xA0\x80", 2},         // an encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::validUtf8Prefix(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(u::isValidUtf8(c.bytes), c.valid == c.bytes.size()) << c.bytes;
  }
}

TEST(UnicodeText, ReplaceSplitJoin) {
  EXPECT_EQ(u::replaceAll("〜a〜〜", "〜", "~~"), "~~a~~~~");
  EXPECT_EQ(u::replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(u::replaceAll("abc", "", "x"), "abc");

  EXPECT_EQ(u::split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(u::split("", ","), (std::vector<std::string>{""}));
  EXPECT_EQ(u::split("東::京", "::"), (std::vector<std::string>{"東", "京"}));
  EXPECT_EQ(u::join(u::split("a-b-c", "-"), "+"), "a+b+c");
  EXPECT_EQ(u::join({}, ","), "");

  EXPECT_TRUE(u::startsWith("東京駅", "東京"));
  EXPECT_FALSE(u::startsWith("東", "東京"));
  EXPECT_TRUE(u::endsWith("東京駅", "駅"));
  EXPECT_FALSE(u::endsWith("駅", "京駅"));
}

}  // namespace
