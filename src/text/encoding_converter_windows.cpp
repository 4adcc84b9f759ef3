// The converter on Windows, which has no iconv. Code pages 932 and 20932 disagree with glibc's
// converters on a set of characters (and best-fit others), so every Japanese charset goes through
// tables taken from glibc (encoding_tables_windows.inc, written by scripts/gen-encoding-tables.sh):
// the output is the same, byte for byte, on both platforms, and so are its refusals.
#include "encoding_converter.h"

#include "text/unicode.h"

#include <cstdint>
#include <vector>

namespace kestrune::encoding::detail {

namespace {

#include "encoding_tables_windows.inc"

// A table of key << 16 | value entries, spread out over all keys for direct look-up.
class Table {
 public:
  template <size_t N>
  explicit Table(const std::uint32_t (&entries)[N]) : values_(0x10000, -1) {
    for (const std::uint32_t e : entries) values_[e >> 16] = static_cast<std::int32_t>(e & 0xFFFF);
  }
  std::optional<std::uint16_t> operator[](std::uint32_t key) const {
    if (key > 0xFFFF || values_[key] < 0) return std::nullopt;
    return static_cast<std::uint16_t>(values_[key]);
  }

 private:
  std::vector<std::int32_t> values_;
};

const Table& shiftJisEncode() {
  static const Table table(kShiftJisEncode);
  return table;
}
const Table& cp932Decode() {
  static const Table table(kCp932Decode);
  return table;
}
const Table& eucJpDecode() {
  static const Table table(kEucJpDecode);
  return table;
}
const Table& eucJp8FDecode() {
  static const Table table(kEucJp8FDecode);
  return table;
}

class Cp932Decoder : public Decoder {
 public:
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    size_t i = 0;
    while (i < bytes.size()) {
      const unsigned b0 = static_cast<unsigned char>(bytes[i]);
      if (const auto cp = cp932Decode()[b0]) {
        unicode::append(out, *cp);
        ++i;
        continue;
      }
      if (i + 1 >= bytes.size()) return i;
      const auto cp = cp932Decode()[b0 << 8 | static_cast<unsigned char>(bytes[i + 1])];
      if (!cp) return i;
      unicode::append(out, *cp);
      i += 2;
    }
    return std::nullopt;
  }
};

// ASCII, JIS X 0201 Roman and JIS X 0208 switched by escape sequences, as glibc reads them: controls
// and DEL stand for themselves in every set.
class Iso2022JpDecoder : public Decoder {
 public:
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    enum class Set { ascii, roman, jis0208 } set = Set::ascii;
    size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        // A known escape switches the set; any other escape character stands for itself, but
        // one cut off at the end of the input cannot be read.
        const std::string_view rest = bytes.substr(i);
        if (rest.starts_with("\x1B(B")) {
          set = Set::ascii;
        } else if (rest.starts_with("\x1B(J")) {
          set = Set::roman;
        } else if (rest.starts_with("\x1B$@") || rest.starts_with("\x1B$B")) {
          set = Set::jis0208;
        } else if (rest == "\x1B" || rest == "\x1B(" || rest == "\x1B$" || rest == "\x1B$(") {
          return i;
        } else {
          out += '\x1B';
          ++i;
          continue;
        }
        i += 3;
        continue;
      }
      if (b >= 0x80) return i;
      if (b < 0x21 || b == 0x7F || set == Set::ascii) {
        out += static_cast<char>(b);
        ++i;
      } else if (set == Set::roman) {
        unicode::append(out, b == 0x5C ? U'\u00A5' : b == 0x7E ? U'\u203E' : char32_t{b});
        ++i;
      } else {
        if (i + 1 >= bytes.size()) return i;
        const unsigned char b2 = static_cast<unsigned char>(bytes[i + 1]);
        const auto cp = b2 >= 0x21 && b2 <= 0x7E ? jis0208Char(b, b2) : std::nullopt;
        if (!cp) return i;
        unicode::append(out, *cp);
        i += 2;
      }
    }
    return std::nullopt;
  }

 private:
  // The character of JIS X 0208 row and cell bytes (0x21-0x7E each): the code point whose
  // Shift_JIS code is that position.
  static std::optional<char32_t> jis0208Char(unsigned j1, unsigned j2) {
    const unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = j2 + (j1 % 2 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
    return sjisToUnicode().at(s1 << 8 | s2);
  }
  // Shift_JIS two-byte code -> code point, inverted from the encoding table.
  static const std::vector<std::optional<char32_t>>& sjisToUnicode() {
    static const auto table = [] {
      std::vector<std::optional<char32_t>> t(0x10000);
      for (const std::uint32_t e : kShiftJisEncode) {
        const unsigned code = e & 0xFFFF;
        if (code > 0xFF && !t[code]) t[code] = e >> 16;
      }
      return t;
    }();
    return table;
  }
};

// EUC-JP in its Microsoft form (glibc's "EUC-JP-MS"): JIS X 0212 and the IBM extensions in three
// bytes after 8F.
class EucJpDecoder : public Decoder {
 public:
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = [&](size_t k) -> std::uint32_t { return static_cast<unsigned char>(bytes[k]); };
      std::optional<std::uint16_t> cp;
      size_t len = 1;
      if (byte(i) == 0x8F) {
        len = 3;
        if (i + 2 < bytes.size()) cp = eucJp8FDecode()[byte(i + 1) << 8 | byte(i + 2)];
      } else if ((cp = eucJpDecode()[byte(i)])) {
        len = 1;
      } else {
        len = 2;
        if (i + 1 < bytes.size()) cp = eucJpDecode()[byte(i) << 8 | byte(i + 1)];
      }
      if (!cp) return i;
      unicode::append(out, *cp);
      i += len;
    }
    return std::nullopt;
  }
};

// Bytes that stand for the same code points.
class Latin1Decoder : public Decoder {
 public:
  explicit Latin1Decoder(unsigned limit) : limit_(limit) {}
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b >= limit_) return i;
      unicode::append(out, b);
    }
    return std::nullopt;
  }

 private:
  unsigned limit_;
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::optional<size_t> toShiftJis(std::string_view utf8, std::string& out) {
  out.reserve(out.size() + utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unicode::Decoded d = unicode::decodeOne(utf8, i);
    if (!d.valid) return i;
    const auto code = shiftJisEncode()[d.cp];
    if (!code) return i;
    if (*code > 0xFF) out += static_cast<char>(*code >> 8);
    out += static_cast<char>(*code & 0xFF);
    i += d.length;
  }
  return std::nullopt;
}

std::unique_ptr<Decoder> openDecoder(const std::string& charset) {
  const std::string name = upper(charset);
  if (name == "CP932" || name == "MS932" || name == "WINDOWS-31J") return std::make_unique<Cp932Decoder>();
  if (name == "EUC-JP" || name == "EUC-JP-MS") return std::make_unique<EucJpDecoder>();
  if (name == "ISO-2022-JP" || name == "CSISO2022JP" || name == "ISO2022JP") {
    return std::make_unique<Iso2022JpDecoder>();
  }
  if (name == "US-ASCII" || name == "ASCII" || name == "ANSI_X3.4-1968") return std::make_unique<Latin1Decoder>(0x80);
  if (name == "ISO-8859-1" || name == "LATIN1" || name == "ISO_8859-1" || name == "L1") {
    return std::make_unique<Latin1Decoder>(0x100);
  }
  return nullptr;
}

}  // namespace kestrune::encoding::detail
