#include "cli/console_stream.h"

#include "text/unicode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kestrune::shell {
namespace {

// Text with characters of one to four bytes.
const std::string kText = "駅 a\xC3\xA9\xF0\x9F\x9A\x83〜\n";

bool wellFormed(std::string_view s) { return unicode::encode(unicode::decode(s)) == s; }

TEST(Utf8StreamBuffer, NeverSplitsACharacterWhereverTheWritesSplitIt) {
  for (std::size_t cut = 0; cut <= kText.size(); ++cut) {
    std::vector<std::string> pieces;
    Utf8StreamBuffer buffer([&](std::string_view s) { pieces.emplace_back(s); });
    std::ostream out(&buffer);
    out << kText.substr(0, cut) << std::flush;
    out << kText.substr(cut) << std::flush;
    std::string joined;
    for (const auto& p : pieces) {
      EXPECT_TRUE(wellFormed(p)) << "cut at " << cut;
      joined += p;
    }
    EXPECT_EQ(joined, kText) << "cut at " << cut;
  }
}

// Nothing is lost or held for ever, ill-formed bytes included.
TEST(Utf8StreamBuffer, ByteByByteWritesAndIllFormedBytes) {
  std::string got;
  Utf8StreamBuffer buffer([&](std::string_view s) { got += s; });
  std::ostream out(&buffer);
  const std::string text = kText +
                           "\xFF"
                           "x\xE3\x81"
                           "y\n";  // a stray byte, a character cut short
  for (char c : text) out.put(c).flush();
  EXPECT_EQ(got, text);
}

TEST(Utf8StreamBuffer, PassesTextOnAtALineBreakAndKeepsAHalfCharacterUntilItEnds) {
  std::string got;
  Utf8StreamBuffer buffer([&](std::string_view s) { got += s; });
  std::ostream out(&buffer);
  out << "ページ";
  EXPECT_EQ(got, "");  // no line break, no flush yet
  out << "\n";
  EXPECT_EQ(got, "ページ\n");
  out << "\xE9\xA7" << std::flush;  // 駅 without its last byte
  EXPECT_EQ(got, "ページ\n");
  out << "\x85" << std::flush;
  EXPECT_EQ(got, "ページ\n駅");
}

// Control characters from outside never reach the terminal raw, however the writes cut them.
TEST(Utf8StreamBuffer, ControlCharactersAreEscapedWhenAsked) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"a\x1b[31mb\x07"
       "c",
       "a\\x1B[31mb\\x07c"},
      {"line\r\n\tnext\n", "line\\x0D\n\tnext\n"},
      {std::string("\0\x7f", 2), "\\x00\\x7F"},
      {"\xC2\x9B"
       "2J \xC2\x85 \xC2\xA0駅",
       "\\u009B2J \\u0085 \xC2\xA0駅"},  // C1, and U+00A0 kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalSafe(c.text), c.shown);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      std::string got;
      Utf8StreamBuffer buffer([&](std::string_view s) { got += s; }, true);
      std::ostream out(&buffer);
      out << c.text.substr(0, cut) << std::flush << c.text.substr(cut) << std::flush;
      EXPECT_EQ(got, c.shown) << "cut at " << cut;
    }
  }
  std::string plain;
  Utf8StreamBuffer buffer([&](std::string_view s) { plain += s; });
  std::ostream(&buffer) << "a\x1b" << std::flush;
  EXPECT_EQ(plain, "a\x1b");
}

}  // namespace
}  // namespace kestrune::shell
