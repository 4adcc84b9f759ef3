/*
 * Turns text between UTF-8 and the charsets that pages and settings name, and works out which
 * charset a page declares. A label is mapped to one converter name; UTF-8 is then read here, and
 * other names go to the platform's converter behind detail::Decoder. A decoder appends what it
 * could read and returns the offset of the first byte it could not. Both modes rest on that:
 * toUtf8 and utf8ToShiftJis throw with the offset, while decodeHtml puts in U+FFFD and reads on.
 */
#include "text/encoding.h"

#include "encoding_converter.h"
#include "text/unicode.h"

#include <boost/algorithm/string/trim.hpp>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::encoding {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the bytes of `s`, so it must not outlive them.
std::string_view trim(std::string_view s) { return boost::algorithm::trim_copy_if(s, isBlank); }

// Pads to at least four digits: 0xE9 gives U+00E9, 0x1F600 gives U+1F600.
std::string hexCode(char32_t cp) { return fmt::format("U+{:04X}", static_cast<unsigned>(cp)); }

// The converter's name for a charset label as pages and settings write it.
std::string converterName(std::string_view charset) {
  const std::string name = lower(trim(charset));
  if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" || name == "windows-31j" ||
      name == "cp932" || name == "ms_kanji" || name == "csshiftjis") {
    return "CP932";
  }
  if (name == "euc-jp" || name == "eucjp" || name == "x-euc-jp") return "EUC-JP";
  if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") return "UTF-8";
  // An unlisted label keeps its own letter case and is left for the converter to accept or refuse.
  return std::string(trim(charset));
}

// Strict UTF-8, read here rather than by the platform's converter: glibc's passes sequences
// beyond U+10FFFF (up to six bytes long) through unchanged.
class Utf8Decoder : public detail::Decoder {
 public:
  // On failure `out` already holds everything before the returned offset; decodeLenient relies on
  // this to carry on without reading those bytes again.
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    size_t i = 0;
    while (i < bytes.size()) {
      const unicode::Decoded d = unicode::decodeOne(bytes, i);
      if (!d.valid) return i;
      out.append(bytes.substr(i, d.length));
      i += d.length;
    }
    return std::nullopt;
  }
};

std::unique_ptr<detail::Decoder> openDecoder(std::string_view charset) {
  const std::string name = converterName(charset);
  if (name == "UTF-8") return std::make_unique<Utf8Decoder>();
  return detail::openDecoder(name);
}

// An empty label counts as UTF-8, so a page that declares nothing is read leniently as UTF-8 by
// decodeHtml.
bool isUtf8Label(std::string_view charset) {
  const std::string name = lower(trim(charset));
  return name.empty() || name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

// Lenient UTF-8: every ill-formed sequence becomes U+FFFD; a leading byte-order mark is dropped.
std::string cleanUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return unicode::encode(unicode::decode(bytes));
}

// Decodes, replacing each byte that cannot be read by U+FFFD.
std::string decodeLenient(detail::Decoder& decoder, std::string_view bytes) {
  std::string out;
  while (true) {
    const auto failed = decoder.run(bytes, out);
    if (!failed) return out;
    out.append("\xEF\xBF\xBD");
    // The offset counts from the start of the current `bytes`, not of the whole input. With 10
    // bytes and a failure at 3, the first 3 are already in `out`, 4 are dropped and the next call
    // reads the remaining 6. At least one byte goes each time, so the loop ends.
    bytes.remove_prefix(*failed + 1);
  }
}

// The value of a charset=... parameter inside `text` (a Content-Type or a meta content value).
std::string charsetParameter(std::string_view text) {
  const std::string low = lower(text);
  size_t pos = 0;
  while ((pos = low.find("charset", pos)) != std::string::npos) {
    size_t i = pos + 7;
    while (i < low.size() && isBlank(low[i])) ++i;
    // The word without "=" after it is no parameter, so the search moves on to the next
    // occurrence.
    if (i >= low.size() || low[i] != '=') {
      pos += 7;
      continue;
    }
    ++i;
    while (i < low.size() && isBlank(low[i])) ++i;
    char quote = 0;
    if (i < low.size() && (low[i] == '"' || low[i] == '\'')) quote = low[i++];
    size_t end = i;
    // A quoted value may contain blanks but, like a bare one, stops at ";". The text
    // charset="Shift_JIS" yields shift_jis, lower-cased because it is cut from `low`.
    while (end < low.size() && low[end] != ';' && low[end] != quote && !(quote == 0 && isBlank(low[end]))) {
      ++end;
    }
    return std::string(trim(std::string_view(low).substr(i, end - i)));
  }
  return {};
}

// The attributes of a tag whose name ends at `pos`, up to its ">"; names lower-cased.
std::vector<std::pair<std::string, std::string>> tagAttributes(std::string_view s, size_t pos) {
  std::vector<std::pair<std::string, std::string>> attrs;
  size_t i = pos;
  while (i < s.size() && s[i] != '>') {
    if (isBlank(s[i]) || s[i] == '/') {
      ++i;
      continue;
    }
    size_t nameEnd = i;
    // The name may be empty when a stray "=" comes first; the "=" is then consumed below, so the
    // outer loop still advances.
    while (nameEnd < s.size() && !isBlank(s[nameEnd]) && s[nameEnd] != '=' && s[nameEnd] != '>' && s[nameEnd] != '/') {
      ++nameEnd;
    }
    std::string name = lower(s.substr(i, nameEnd - i));
    i = nameEnd;
    while (i < s.size() && isBlank(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && isBlank(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char quote = s[i++];
        const size_t close = s.find(quote, i);
        // An unclosed quote takes the rest of the input as the value. A ">" inside quotes belongs
        // to the value and does not end the tag.
        const size_t end = close == std::string_view::npos ? s.size() : close;
        value = std::string(s.substr(i, end - i));
        i = end == s.size() ? end : end + 1;
      } else {
        // "/" does not end a bare value, so content=text/html stays whole.
        size_t end = i;
        while (end < s.size() && !isBlank(s[end]) && s[end] != '>') ++end;
        value = std::string(s.substr(i, end - i));
        i = end;
      }
    }
    attrs.emplace_back(std::move(name), std::move(value));
  }
  return attrs;
}

std::string metaCharset(std::string_view head) {
  // Lower-casing keeps the length, so a position found in `low` is valid in `head` too.
  const std::string low = lower(head);
  size_t pos = 0;
  while ((pos = low.find("<meta", pos)) != std::string::npos) {
    pos += 5;
    // Passes over longer tag names that merely begin with "meta".
    if (pos < low.size() && !isBlank(low[pos]) && low[pos] != '/' && low[pos] != '>') continue;
    const auto attrs = tagAttributes(head, pos);
    // http-equiv and content may come in either order, so they are gathered first and judged after
    // the loop; a non-empty charset attribute wins at once.
    std::optional<std::string> content;
    bool contentTypeEquiv = false;
    for (const auto& [name, value] : attrs) {
      if (name == "charset") {
        std::string v = lower(trim(value));
        if (!v.empty()) return v;
      } else if (name == "http-equiv") {
        contentTypeEquiv = lower(trim(value)) == "content-type";
      } else if (name == "content") {
        content = value;
      }
    }
    if (contentTypeEquiv && content) {
      std::string v = charsetParameter(*content);
      if (!v.empty()) return v;
    }
  }
  return {};
}

std::string encodeErrorMessage(char32_t cp, size_t offset, const std::string& encodingName) {
  std::string shown;
  if (unicode::isPrintable(cp)) {
    shown.push_back('\'');
    unicode::append(shown, cp);
    shown += "' ";
  }
  return "文字 " + shown + "(" + hexCode(cp) + ") は " + encodingName + " で表せません (UTF-8 の " +
         std::to_string(offset) + " バイト目)";
}

}  // namespace

EncodeError::EncodeError(char32_t codePoint, size_t byteOffset, const std::string& encodingName)
    : Error(ErrorKind::input, encodeErrorMessage(codePoint, byteOffset, encodingName)),
      codePoint_(codePoint),
      byteOffset_(byteOffset) {}

std::string utf8ToShiftJis(std::string_view utf8) {
  std::string out;
  const auto failed = detail::toShiftJis(utf8, out);
  if (!failed) return out;
  // Four bytes are enough for the longest UTF-8 character, and only the first one decoded is
  // needed.
  const std::u32string rest = unicode::decode(utf8.substr(*failed, 4));
  const char32_t cp = rest.empty() ? 0xFFFD : rest.front();
  // decode gives U+FFFD both for unreadable bytes and for a real U+FFFD in the text; the bytes EF
  // BF BD tell them apart. The real one is a character Shift_JIS lacks and gets the EncodeError
  // below.
  if (cp == 0xFFFD && !utf8.substr(*failed).starts_with("\xEF\xBF\xBD")) {
    throw Error(ErrorKind::input, "UTF-8 として読めないバイト列です (" + std::to_string(*failed) + " バイト目)");
  }
  throw EncodeError(cp, *failed, "Shift_JIS");
}

std::string toUtf8(std::string_view bytes, std::string_view charset) {
  const auto decoder = openDecoder(charset);
  if (!decoder) {
    throw Error(ErrorKind::input, "文字コード \"" + unicode::shownValue(charset) + "\" は扱えません");
  }
  std::string out;
  const auto failed = decoder->run(bytes, out);
  if (failed) {
    throw Error(ErrorKind::input,
                std::string(charset) + " として読めないバイト列です (" + std::to_string(*failed) + " バイト目)");
  }
  return out;
}

std::string declaredCharset(std::string_view bytes, std::string_view contentType) {
  std::string fromHeader = charsetParameter(contentType);
  if (!fromHeader.empty()) return fromHeader;
  // The content type takes precedence; failing that, a meta tag is looked for in the first 4096
  // bytes only.
  return metaCharset(bytes.substr(0, 4096));
}

std::string decodeHtml(std::string_view bytes, std::string_view contentType) {
  const std::string charset = declaredCharset(bytes, contentType);
  if (isUtf8Label(charset)) return cleanUtf8(bytes);
  const auto decoder = openDecoder(charset);
  // A charset without a converter is no error here, unlike in toUtf8: the page is read as lenient
  // UTF-8 instead.
  if (!decoder) return cleanUtf8(bytes);
  return decodeLenient(*decoder, bytes);
}

}  // namespace kestrune::encoding
