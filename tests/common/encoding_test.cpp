#include "text/encoding.h"

#include "support/expect_error.h"
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace enc = kestrune::encoding;
using kestrune::Error;
using kestrune::ErrorKind;

namespace {

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/common/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A table of "KEY VALUE" hex lines; "#" lines are comments.
std::map<unsigned, unsigned> readHexTable(const std::string& name) {
  std::map<unsigned, unsigned> table;
  std::istringstream in(readFixture(name));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned key, value;
    if (std::sscanf(line.c_str(), "%x %x", &key, &value) != 2) {
      ADD_FAILURE() << name << ": bad line " << line;
      continue;
    }
    table[key] = value;
  }
  return table;
}

std::string utf8(char32_t cp) {
  std::string out;
  kestrune::unicode::append(out, cp);
  return out;
}

void appendCode(std::string& out, unsigned code) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

// The table holds glibc's "SHIFT_JIS" answer for every BMP code point; every platform must give
// the same bytes and refuse the same characters.
TEST(ShiftJis, AgreesWithTheBmpTable) {
  const auto table = readHexTable("shift_jis_bmp.txt");
  ASSERT_GT(table.size(), 7000u);

  std::string text, expected;
  for (const auto& [cp, code] : table) {
    text += utf8(cp);
    appendCode(expected, code);
  }
  const std::string got = enc::utf8ToShiftJis(text);
  if (got != expected) {
    // Name the first character that differs.
    for (const auto& [cp, code] : table) {
      std::string want;
      appendCode(want, code);
      const std::string one = enc::utf8ToShiftJis(utf8(cp));
      ASSERT_EQ(one, want) << std::hex << "U+" << static_cast<unsigned>(cp);
    }
    FAIL() << "the whole text differs though every character agrees";
  }

  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || table.count(cp)) continue;
    const auto e = THROWN_ERROR(enc::EncodeError, enc::utf8ToShiftJis("ab" + utf8(cp)));
    if (e && (e->codePoint() != cp || e->byteOffset() != 2)) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": " << e->message();
    } else if (!e) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << " was encoded";
    }
  }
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
      {"東京\uFF5E", 0xFF5E, 6},  // fullwidth tilde: no JIS X 0208 code
      {"a\uFF0D", 0xFF0D, 1},     // fullwidth hyphen-minus
      {"①番線", 0x2460, 0},       // circled digit (a CP932 extension)
      {"ok\U0001F683", 0x1F683, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto e = THROWN_ERROR(enc::EncodeError, enc::utf8ToShiftJis(c.text));
    if (!e) continue;
    EXPECT_EQ(e->kind(), ErrorKind::input);
    EXPECT_EQ(e->codePoint(), c.cp);
    EXPECT_EQ(e->byteOffset(), c.offset);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c.cp));
    EXPECT_THAT(e->message(), ::testing::HasSubstr(hex));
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
  const auto e = THROWN_ERROR(enc::EncodeError, enc::utf8ToShiftJis(big));
  if (e) {
    EXPECT_EQ(e->byteOffset(), offset);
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

  // A cut-off double-byte character.
  EXPECT_ERROR(enc::toUtf8("ab\x81", "shift_jis"), ErrorKind::input, ::testing::_);
  EXPECT_ERROR(enc::toUtf8("ab", "no-such-charset"), ErrorKind::input, "文字コード \"no-such-charset\" は扱えません");
  // A label from a page or a header is quoted short.
  EXPECT_ERROR(enc::toUtf8("ab", "x" + std::string(100000, 'y') + "z"), ErrorKind::input,
               "文字コード \"x" + std::string(29, 'y') + "…" + std::string(8, 'y') + "z\" は扱えません");
}

// Reads bytes by a decoding table the way the converters do: at each byte the listed sequence
// that starts there, else U+FFFD for that one byte.
std::string readByTable(const std::map<unsigned, unsigned>& table, std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned key = 0;
    size_t len = 1;
    for (; len <= 3 && i + len <= bytes.size(); ++len) {
      key = key << 8 | static_cast<unsigned char>(bytes[i + len - 1]);
      if (table.count(key)) break;
    }
    if (len <= 3 && i + len <= bytes.size()) {
      out += utf8(table.at(key));
      i += len;
    } else {
      out += "\uFFFD";
      ++i;
    }
  }
  return out;
}

// The tables hold glibc's reading of every sequence of one and two bytes (three after EUC-JP's 8F);
// pages in these charsets read the same on every platform, unreadable bytes included.
TEST(Decoding, JapaneseCharsetsAgreeWithTheirTables) {
  const struct {
    const char* fixture;
    const char* label;
  } charsets[] = {{"cp932_decode.txt", "Shift_JIS"}, {"euc_jp_decode.txt", "EUC-JP"}};
  for (const auto& charset : charsets) {
    SCOPED_TRACE(charset.label);
    const auto table = readHexTable(charset.fixture);
    ASSERT_GT(table.size(), 9000u);

    // Every such sequence, each followed by a line feed (which no sequence holds): the whole page
    // reads as the table says.
    std::vector<unsigned> tripleLeads;
    for (const auto& entry : table) {
      const unsigned lead = entry.first >> 16;
      if (lead && (tripleLeads.empty() || tripleLeads.back() != lead)) tripleLeads.push_back(lead);
    }
    std::string page;
    for (unsigned b1 = 0; b1 < 0x100; ++b1) {
      const bool triple = std::find(tripleLeads.begin(), tripleLeads.end(), b1) != tripleLeads.end();
      for (unsigned rest = 0; rest < (triple ? 0x10000u : b1 < 0x80 ? 1u : 0x100u); ++rest) {
        page += static_cast<char>(b1);
        if (triple) page += static_cast<char>(rest >> 8);
        if (b1 >= 0x80) page += static_cast<char>(rest & 0xFF);
        page += '\n';
      }
    }
    const std::string expected = readByTable(table, page);
    const std::string got = enc::decodeHtml(page, std::string("text/html; charset=") + charset.label);
    if (got != expected) {
      size_t at = 0;
      while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
      const auto line = std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at), '\n');
      ADD_FAILURE() << "sequence " << line << " of the page reads differently";
    }

    // Strictly, every listed sequence reads.
    std::string readable, readableText;
    for (const auto& [seq, cp] : table) {
      if (seq > 0xFFFF) {
        for (const int shift : {16, 8, 0}) readable += static_cast<char>((seq >> shift) & 0xFF);
      } else {
        appendCode(readable, seq);
      }
      readableText += utf8(cp);
    }
    EXPECT_EQ(enc::toUtf8(readable, charset.label), readableText);
  }
}

// Strict reading of the other charsets that pages use: the same text or the same failing offset.
TEST(Decoding, OtherCharsetsReadAlikeEverywhere) {
  const struct {
    const char* charset;
    std::string bytes;
    std::string text;  // empty: unreadable at `offset`
    size_t offset;
  } cases[] = {
      {"utf-8", "\xEF\xBB\xBF\xE6\x9D\xB1\xEF\xBF\xBE", "\uFEFF東\uFFFE", 0},
      {"utf-8", "ab\xC0\x80", "", 2},         // overlong
      {"utf-8", "ab\xED\xA0\x80", "", 2},     // surrogate
      {"utf-8", "ab\xE6\x9D", "", 2},         // cut off
      {"UTF8", "ab\xF4\x90\x80\x80", "", 2},  // beyond U+10FFFF
      {"utf-8", "ab\xF8\x88\x80\x80\x80", "", 2},
      {"euc-jp", "\xC5\xEC\xB5\xFE A", "東京 A", 0},
      {"euc-jp", "\xA1\xC1\xA1\xDD\x8E\xB1\xAD\xA1", "\uFF5E\uFF0Dｱ①", 0},
      {"euc-jp", "\x8F\xA2\xB7\xF5\xA1", "\uFF5E\uE000", 0},
      {"euc-jp", "ab\xC5", "", 2},
      {"euc-jp", "ab\xA1 ", "", 2},
      {"euc-jp", "ab\x8F\xA2", "", 2},
      {"iso-2022-jp", "\x1B$B\x45\x6C\x35\x7E\x1B(BA", "東京A", 0},
      {"iso-2022-jp", "\x1B$B\x21\x41\x21\x5D\x21\x71\x1B(J\x5C\x7E", "\u301C\u2212\u00A2\u00A5\u203E", 0},
      {"iso-2022-jp", "\x1B$B\x45\x6C\n\x35\x7E", "東\n京", 0},  // controls stand for themselves
      {"iso-2022-jp", "a\x1B(I1\x0E", "a\x1B(I1\x0E", 0},        // so does an unknown escape
      {"iso-2022-jp", "a\x1B$", "", 1},
      {"iso-2022-jp", "\x1B$B\x2D\x21", "", 3},
      {"iso-2022-jp", "\x1B$B\x45", "", 3},
      {"iso-2022-jp", "a\x80", "", 1},
      {"ISO-8859-1", "caf\xE9\xFF", "caf\u00E9\u00FF", 0},
      {"us-ascii", "ab\x80", "", 2},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) {
      EXPECT_EQ(enc::toUtf8(c.bytes, c.charset), c.text) << c.charset << " " << c.bytes;
      continue;
    }
    EXPECT_ERROR(enc::toUtf8(c.bytes, c.charset), ErrorKind::input,
                 ::testing::HasSubstr("(" + std::to_string(c.offset) + " バイト目)"))
        << c.charset << " " << c.bytes;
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
