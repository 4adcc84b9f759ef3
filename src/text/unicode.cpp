/*
 * Reads and writes UTF-8 one code point at a time and builds counting, trimming, splitting,
 * shortening and validation on that. decodeOne alone judges what is well formed. The loops that
 * call it advance by the length it returns, which is at least 1 even for malformed bytes, so they
 * end on any input. append is the writing side and emits well-formed sequences only. Character
 * classes come from utf8proc's general categories, and no function keeps state between calls.
 */
#include "text/unicode.h"

#include <cstdint>
#include <cstring>

#include <boost/algorithm/string/finder.hpp>
#include <boost/algorithm/string/iter_find.hpp>
#include <boost/algorithm/string/join.hpp>
#include <utf8proc.h>

namespace kestrune::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

utf8proc_category_t categoryOf(char32_t cp) {
  // Answered before the cast: a value above 0x7FFFFFFF would turn negative in the signed type.
  if (cp > 0x10FFFF) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

}  // namespace

// Needs i < s.size(). On failure the length covers just the bytes accepted so far, so the
// offending byte is decoded afresh by the next call: E6 9D 41 gives U+FFFD with length 2, then
// "A".
Decoded decodeOne(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left to the last branch: they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0)
      lo = 0xA0;  // no overlong forms
    else if (b0 == 0xED)
      hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;  // no overlong forms
    else if (b0 == 0xF4)
      hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes without a lead, C0, C1 and F5 to FF start nothing, so each is consumed
    // alone.
    return {kReplacement, 1, false};
  }
  size_t k = 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (i + k >= s.size()) return {kReplacement, k, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Only the second byte has a narrowed range; that is enough to shut out overlong forms,
    // surrogates and values past U+10FFFF.
    const unsigned char min = (n == 0) ? lo : 0x80;
    const unsigned char max = (n == 0) ? hi : 0xBF;
    if (b < min || b > max) return {kReplacement, k, false};
    // Each continuation byte adds six bits: E6 9D B1 goes 0x6, 0x19D, 0x6771.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, k, true};
}

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is an upper bound and the string never
  // regrows.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = decodeOne(utf8, i);
    out.push_back(d.cp);
    i += d.length;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  // Surrogates and values out of range have no UTF-8 form; replacing them here keeps the output
  // decodable by decodeOne.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  // A lower bound only: text beyond ASCII makes the string grow.
  out.reserve(text.size());
  for (char32_t cp : text) append(out, cp);
  return out;
}

// Counts what decode would return without building it, so a malformed stretch counts once for each
// U+FFFD it yields.
size_t length(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) {
    i += decodeOne(utf8, i).length;
  }
  return n;
}

bool isPrintable(char32_t cp) {
  switch (categoryOf(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    // Of the space separators only U+0020 is printable; U+00A0 and U+3000 are not.
    case UTF8PROC_CATEGORY_ZS: return cp == U' ';
    default: return true;
  }
}

bool isSpace(char32_t cp) {
  // These are control characters by category, so the switch below would miss them.
  if ((cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85) return true;
  switch (categoryOf(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

bool isDecimalDigit(char32_t cp) { return categoryOf(cp) == UTF8PROC_CATEGORY_ND; }

int digitValue(char32_t cp) {
  if (!isDecimalDigit(cp)) return -1;
  // Decimal digits are encoded in contiguous runs of ten, 0 to 9, and a run of Nd code points
  // is made of whole such runs: the value is the distance from the run's start, modulo ten.
  char32_t start = cp;
  while (start > 0 && isDecimalDigit(start - 1)) --start;
  // The modulo matters where runs adjoin: U+1D7D9 lies 11 past the start at U+1D7CE, so its value
  // is 1.
  return static_cast<int>((cp - start) % 10);
}

namespace {
// The ASCII characters that isSpace counts: 0x09-0x0D, 0x1C-0x1F and the space.
bool isAsciiSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }
}  // namespace

// The result points into the caller's text and must not outlive it. When all of the text is white
// space, the first loop consumes it and the result is empty.
std::string_view stripView(std::string_view utf8) {
  size_t begin = 0;
  while (begin < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[begin]);
    if (c < 0x80) {
      if (!isAsciiSpace(c)) break;
      ++begin;
      continue;
    }
    const Decoded d = decodeOne(utf8, begin);
    // Malformed bytes decode to U+FFFD, which is not a space, so they stop the trimming and are
    // kept.
    if (!isSpace(d.cp)) break;
    begin += d.length;
  }
  size_t end = utf8.size();
  while (end > begin) {
    const auto c = static_cast<unsigned char>(utf8[end - 1]);
    if (c < 0x80) {
      if (!isAsciiSpace(c)) break;
      --end;
      continue;
    }
    // The last sequence starts at most three continuation bytes back; it is white space only when it
    // is well formed and ends the text (a stray continuation byte is a character of its own).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decodeOne(utf8, start);
    // The length check catches E3 80 80 80: the walk back reaches E3, whose sequence is a valid
    // U+3000 but ends one byte early, so nothing is cut.
    if (!d.valid || start + d.length != end || !isSpace(d.cp)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

std::string strip(std::string_view utf8) { return std::string(stripView(utf8)); }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would be found at pos again and again without moving it, and the loop would
  // not end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Resuming after the match keeps matches from overlapping and inserted text from being
    // searched: "aaa" with "aa" to "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  // Adjacent separators leave empty parts: "a,,b" split at "," gives three.
  boost::algorithm::iter_split(parts, text, boost::algorithm::first_finder(sep));
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  return boost::algorithm::join(parts, sep);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string shortened(std::string_view utf8, size_t head, size_t tail) {
  const std::u32string cps = decode(utf8);
  // Replacing a single code point by the ellipsis would save nothing: with head 2 and tail 1, four
  // code points stay whole and five become four. Past this check head and tail cannot overlap, and
  // the subtraction below cannot wrap.
  if (cps.size() <= head + 1 + tail) return std::string(utf8);
  std::string out;
  for (size_t i = 0; i < head; ++i) append(out, cps[i]);
  out += "…";
  for (size_t i = cps.size() - tail; i < cps.size(); ++i) append(out, cps[i]);
  return out;
}

// Returns the offset of the first malformed sequence, or the full size if there is none. A
// sequence cut off at the end counts as malformed, so the offset is where it starts.
size_t validUtf8Prefix(std::string_view utf8) {
  size_t at = 0;
  while (at < utf8.size()) {
    // Eight ASCII bytes at a time, the usual case of a file's text.
    if (std::uint64_t block; at + 8 <= utf8.size()) {
      // memcpy because the offset need not be aligned for a 64-bit read.
      std::memcpy(&block, utf8.data() + at, 8);
      // The mask tests the top bit of all eight bytes, so byte order does not matter. A block that
      // fails it is decoded by one character, then the fast path is tried again from there.
      if ((block & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    const Decoded d = decodeOne(utf8, at);
    if (!d.valid) return at;
    at += d.length;
  }
  return at;
}

bool isValidUtf8(std::string_view utf8) { return validUtf8Prefix(utf8) == utf8.size(); }

std::string narrowWidth(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const Decoded d = decodeOne(utf8, at);
    // Fullwidth forms lie in ASCII order: U+FF21 becomes 0x20 + 0x21 = 0x41, "A". What is not
    // converted, malformed bytes included, is copied byte for byte.
    if (d.valid && d.cp >= 0xFF01 && d.cp <= 0xFF5E)
      out += static_cast<char>(d.cp - 0xFF01 + 0x21);
    else if (d.valid && d.cp == 0x3000)
      out += ' ';
    else
      out.append(utf8.substr(at, d.length));
    at += d.length;
  }
  return out;
}

}  // namespace kestrune::unicode
