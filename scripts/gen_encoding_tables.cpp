// Asks glibc's iconv for its Shift_JIS and CP932 answers and writes them as tables:
//   tests/fixtures/common/shift_jis_bmp.txt  every BMP code point (surrogates excluded) that
//       "SHIFT_JIS" encodes, "XXXX YY" or "XXXX YYYY" (code point, bytes); all others are refused
//   tests/fixtures/common/cp932_decode.txt   every sequence that "CP932" reads as one character,
//       "YY XXXX", "YYYY XXXX" (bytes, code point); all others are unreadable
//   tests/fixtures/common/euc_jp_decode.txt  the same for "EUC-JP-MS" (also "YYYYYY XXXX")
//   src/text/internal/encoding_tables_windows.inc   the same tables as C++ arrays, for the build that has
//       no iconv
// Built and run by scripts/gen-encoding-tables.sh.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Converts `in` completely, or returns false.
bool convert(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[64];
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
  out.assign(buffer, static_cast<size_t>(outPtr - buffer));
  return true;
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

unsigned bytesValue(const std::string& s) {
  unsigned v = 0;
  for (unsigned char c : s) v = v << 8 | c;
  return v;
}

FILE* openOut(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

void writeArray(FILE* f, const char* name, const std::vector<std::pair<unsigned, unsigned>>& pairs) {
  std::fprintf(f, "inline constexpr std::uint32_t %s[] = {\n", name);
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::fprintf(f, "%s0x%04X%04X,", i % 8 == 0 ? "    " : " ", pairs[i].first, pairs[i].second);
    if (i % 8 == 7 || i + 1 == pairs.size()) std::fputc('\n', f);
  }
  std::fprintf(f, "};\n");
}

// Every sequence of one, two or (after a byte that leads no pair) three bytes that `cd` reads as
// exactly one character: bytes -> code point, in byte order. Stops the program when a sequence
// reads as more than one character or as one outside the BMP, which the tables cannot hold.
std::vector<std::pair<unsigned, unsigned>> decodeTable(iconv_t cd, const char* name) {
  std::vector<std::pair<unsigned, unsigned>> table;
  auto tryDecode = [&](const std::string& bytes) {
    std::string out;
    if (!convert(cd, bytes, out)) return false;
    const unsigned cp = bytesValue(out);
    if (out.size() != 4 || cp > 0xFFFF) {
      std::fprintf(stderr, "%s: %X reads as %zu bytes of UCS-4 (%X)\n", name, bytesValue(bytes), out.size(), cp);
      std::exit(1);
    }
    table.emplace_back(bytesValue(bytes), cp);
    return true;
  };
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    const std::string one(1, static_cast<char>(b1));
    if (tryDecode(one)) continue;  // a byte that reads alone leads nothing
    bool leadsPair = false;
    for (unsigned b2 = 0; b2 < 256; ++b2) leadsPair |= tryDecode(one + static_cast<char>(b2));
    if (leadsPair) continue;
    for (unsigned b2 = 0; b2 < 256; ++b2) {
      for (unsigned b3 = 0; b3 < 256; ++b3) tryDecode(one + static_cast<char>(b2) + static_cast<char>(b3));
    }
  }
  std::sort(table.begin(), table.end());  // by value of the bytes: single bytes come first
  return table;
}

void writeDecodeFixture(const std::string& path, const char* name,
                        const std::vector<std::pair<unsigned, unsigned>>& table) {
  FILE* f = openOut(path);
  std::fprintf(f,
               "# glibc iconv \"%s\" over all sequences of one and two bytes (three after a byte that\n"
               "# leads no pair): bytes, code point. Every sequence not listed is unreadable.\n"
               "# Written by scripts/gen-encoding-tables.sh.\n",
               name);
  for (const auto& [bytes, cp] : table) {
    std::fprintf(f, bytes > 0xFFFF ? "%06X %04X\n" : bytes > 0xFF ? "%04X %04X\n" : "%02X %04X\n", bytes, cp);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REPO\n", argv[0]);
    return 2;
  }
  const std::string repo = argv[1];
  iconv_t toSjis = iconv_open("SHIFT_JIS", "UTF-8");
  iconv_t fromCp932 = iconv_open("UCS-4BE", "CP932");
  iconv_t fromEucJp = iconv_open("UCS-4BE", "EUC-JP-MS");
  if (toSjis == reinterpret_cast<iconv_t>(-1) || fromCp932 == reinterpret_cast<iconv_t>(-1) ||
      fromEucJp == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv has no SHIFT_JIS, CP932 or EUC-JP-MS converter\n");
    return 1;
  }

  // Encoding: code point -> bytes, in code point order.
  std::vector<std::pair<unsigned, unsigned>> encode;
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string out;
    if (convert(toSjis, utf8(cp), out)) {
      if (out.empty() || out.size() > 2) {
        std::fprintf(stderr, "U+%04X gives %zu bytes\n", static_cast<unsigned>(cp), out.size());
        return 1;
      }
      encode.emplace_back(cp, bytesValue(out));
    }
  }

  const auto cp932 = decodeTable(fromCp932, "CP932");
  const auto eucJp = decodeTable(fromEucJp, "EUC-JP-MS");

  // The Windows build reads ISO-2022-JP's JIS X 0208 pairs through the inverse of the Shift_JIS
  // table (the lowest code point for a code that several share): check that glibc agrees.
  iconv_t fromIso2022 = iconv_open("UCS-4BE", "ISO-2022-JP");
  if (fromIso2022 == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv has no ISO-2022-JP converter\n");
    return 1;
  }
  std::vector<unsigned> inverse(0x10000, 0);
  for (auto it = encode.rbegin(); it != encode.rend(); ++it) inverse[it->second] = it->first;
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      const unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
      const unsigned s2 = j2 + (j1 % 2 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
      std::string out;
      const bool read = convert(fromIso2022, std::string("\x1B$B") + char(j1) + char(j2), out);
      const unsigned expected = inverse[s1 << 8 | s2];
      if (read != (expected != 0) || (read && bytesValue(out) != expected)) {
        std::fprintf(stderr, "ISO-2022-JP %02X%02X disagrees with the Shift_JIS table\n", j1, j2);
        return 1;
      }
    }
  }
  iconv_close(fromIso2022);

  FILE* f = openOut(repo + "/tests/fixtures/common/shift_jis_bmp.txt");
  std::fprintf(f,
               "# glibc iconv \"SHIFT_JIS\" over the BMP (surrogates excluded): code point, bytes.\n"
               "# Every code point not listed is refused. Written by scripts/gen-encoding-tables.sh.\n");
  for (const auto& [cp, bytes] : encode) std::fprintf(f, bytes > 0xFF ? "%04X %04X\n" : "%04X %02X\n", cp, bytes);
  std::fclose(f);

  writeDecodeFixture(repo + "/tests/fixtures/common/cp932_decode.txt", "CP932", cp932);
  writeDecodeFixture(repo + "/tests/fixtures/common/euc_jp_decode.txt", "EUC-JP-MS", eucJp);

  // The Windows arrays: EUC-JP's three-byte sequences (all led by the same byte) apart.
  std::vector<std::pair<unsigned, unsigned>> eucJpShort, eucJpLong;
  for (const auto& [bytes, cp] : eucJp) {
    if (bytes <= 0xFFFF) {
      eucJpShort.emplace_back(bytes, cp);
    } else if ((bytes >> 16) == 0x8F) {
      eucJpLong.emplace_back(bytes & 0xFFFF, cp);
    } else {
      std::fprintf(stderr, "EUC-JP-MS: three-byte sequence %X not led by 8F\n", bytes);
      return 1;
    }
  }
  f = openOut(repo + "/src/text/internal/encoding_tables_windows.inc");
  std::fprintf(f,
               "// Written by scripts/gen-encoding-tables.sh from glibc's iconv; do not edit.\n"
               "// Entries are key << 16 | value, sorted by key.\n"
               "// kShiftJisEncode: BMP code point -> Shift_JIS bytes (\"SHIFT_JIS\").\n"
               "// kCp932Decode: one- or two-byte sequence -> code point (\"CP932\").\n"
               "// kEucJpDecode: one- or two-byte sequence -> code point (\"EUC-JP-MS\");\n"
               "// kEucJp8FDecode: the two bytes after 8F -> code point.\n\n");
  writeArray(f, "kShiftJisEncode", encode);
  std::fputc('\n', f);
  writeArray(f, "kCp932Decode", cp932);
  std::fputc('\n', f);
  writeArray(f, "kEucJpDecode", eucJpShort);
  std::fputc('\n', f);
  writeArray(f, "kEucJp8FDecode", eucJpLong);
  std::fclose(f);

  std::printf("%zu code points encode; CP932 reads %zu sequences, EUC-JP-MS %zu\n", encode.size(), cp932.size(),
              eucJp.size());
  iconv_close(toSjis);
  iconv_close(fromCp932);
  iconv_close(fromEucJp);
  return 0;
}
