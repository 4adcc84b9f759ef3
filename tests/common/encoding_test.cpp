#include "common/encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace enc = kestrune::encoding;
using kestrune::Error;

namespace {

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/common/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ShiftJis, EncodesTheJisForm) {
  EXPECT_EQ(enc::utf8ToShiftJis("\u301C"), "\x81\x60");
  EXPECT_EQ(enc::utf8ToShiftJis("A東ｱ"), "A\x93\x8C\xB1");
  EXPECT_EQ(enc::utf8ToShiftJis(""), "");
  // ASCII, backslash and tilde included, keeps its bytes.
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(enc::utf8ToShiftJis(ascii), ascii);
}

TEST(ShiftJis, UnrepresentableCharacterNamesCodePointAndOffset) {
  const struct {
    std::string text;
    char32_t cp;
    size_t offset;
  } cases[] = {
      {"東京\uFF5E", 0xFF5E, 6},       // fullwidth tilde: no JIS X 0208 code
      {"a\uFF0D", 0xFF0D, 1},          // fullwidth hyphen-minus
      {"①番線", 0x2460, 0},           // circled digit (a CP932 extension)
      {"ok\U0001F683", 0x1F683, 2},
  };
  for (const auto& c : cases) {
    try {
      enc::utf8ToShiftJis(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const enc::EncodeError& e) {
      EXPECT_EQ(e.kind(), "UnicodeEncodeError");
      EXPECT_EQ(e.codePoint(), c.cp) << c.text;
      EXPECT_EQ(e.byteOffset(), c.offset) << c.text;
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c.cp));
      EXPECT_NE(e.message().find(hex), std::string::npos) << e.message();
    }
  }
  EXPECT_THROW(enc::utf8ToShiftJis("a\xFF"), Error);  // not UTF-8 at all
}

TEST(ShiftJis, LargeTextConvertsAndFailsAtTheRightOffset) {
  std::string big;
  const std::string line = "Ressya.\r\nEkiJikoku=1,1;530/,2;545,\r\n列車名=快速〜東京\r\n";
  while (big.size() < (12u << 20)) big += line;
  const std::string sjis = enc::utf8ToShiftJis(big);
  EXPECT_EQ(enc::toUtf8(sjis, "shift_jis").size(), big.size());  // 〜 comes back as ～, same length

  const size_t offset = big.size();
  big += "\uFF5E";
  try {
    enc::utf8ToShiftJis(big);
    FAIL() << "no error";
  } catch (const enc::EncodeError& e) {
    EXPECT_EQ(e.byteOffset(), offset);
  }
}

TEST(Decoding, Cp932RoundTripAndLabels) {
  const std::string text = "ABC abc 123 ｱｲｳｴｵ かな カナ 漢字";
  const std::string sjis = enc::utf8ToShiftJis(text);
  for (const char* label : {"shift_jis", "Shift_JIS", "sjis", "x-sjis", "windows-31j", "CP932"}) {
    EXPECT_EQ(enc::toUtf8(sjis, label), text) << label;
  }
  // CP932 extensions read fine; U+301C's code reads back as the fullwidth tilde.
  EXPECT_EQ(enc::toUtf8("\x87\x40\x81\x60", "shift_jis"), "①\uFF5E");
  EXPECT_EQ(enc::toUtf8("\xC5\xEC\xB5\xFE", "EUC-JP"), "東京");
  EXPECT_EQ(enc::toUtf8("東京", "utf-8"), "東京");

  try {
    enc::toUtf8("ab\x81", "shift_jis");  // cut-off double-byte character
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "UnicodeDecodeError");
  }
  try {
    enc::toUtf8("ab", "no-such-charset");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "ValueError");
  }
}

TEST(Decoding, DeclaredCharset) {
  const struct {
    std::string bytes;
    std::string contentType;
    std::string expected;
  } cases[] = {
      {"", "text/html; charset=Shift_JIS", "shift_jis"},
      {"", "text/html;Charset=\"EUC-JP\"", "euc-jp"},
      {"<meta charset=utf-8>", "text/html; charset=Windows-31J", "windows-31j"},  // header first
      {"<meta charset=utf-8>", "text/html", "utf-8"},
      {"<HEAD><META CHARSET='Shift_JIS'/>", "", "shift_jis"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">", "", "euc-jp"},
      {"<meta content='text/html;charset=x-sjis' http-equiv='content-type'>", "", "x-sjis"},
      {"<meta name=\"description\" content=\"charset=bogus\">", "", ""},  // not http-equiv
      {"<metadata charset=x>", "", ""},
      {"<html><body>no declaration</body></html>", "text/html", ""},
      {std::string(5000, ' ') + "<meta charset=shift_jis>", "", ""},  // beyond the first 4 KiB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enc::declaredCharset(c.bytes, c.contentType), c.expected) << c.bytes << " | " << c.contentType;
  }
}

TEST(Decoding, DecodeHtmlPage) {
  const std::string page = readFixture("station_sjis.html");
  ASSERT_FALSE(page.empty());
  const std::string html = enc::decodeHtml(page, "text/html");
  EXPECT_NE(html.find("<title>東京駅\uFF5E新宿駅</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("①番線 ﾃｽﾄ カナ"), std::string::npos) << html;

  // No declaration: UTF-8, with broken bytes replaced rather than failing.
  EXPECT_EQ(enc::decodeHtml("\xEF\xBB\xBF<p>駅\xFF</p>", ""), "<p>駅\uFFFD</p>");
  // A bad byte in a declared Shift_JIS page is replaced too, and the rest still reads.
  EXPECT_EQ(enc::decodeHtml("\x93\x8C\x80\x8B\x9E", "text/html; charset=shift_jis"), "東\uFFFD京");
  // An unknown declared charset falls back to UTF-8.
  EXPECT_EQ(enc::decodeHtml("東京", "text/html; charset=klingon"), "東京");
}

}  // namespace
