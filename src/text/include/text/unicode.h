#pragma once
// Unicode helpers over UTF-8 text (utf8proc for character categories).
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::unicode {

// One UTF-8 sequence read at a byte offset.
struct Decoded {
  char32_t cp = 0;    // the code point; U+FFFD when the sequence is ill-formed
  size_t length = 1;  // its bytes; for an ill-formed sequence, its longest valid prefix (at least 1)
  bool valid = false;
};
// Reads the sequence at `utf8[at]` (`at` < size). This is the program's one UTF-8 decoder.
Decoded decodeOne(std::string_view utf8, size_t at);

// Whether every byte belongs to a well-formed UTF-8 sequence.
bool isValidUtf8(std::string_view utf8);
// The length of the longest prefix that is well-formed UTF-8: the offset of the first byte that
// does not belong to a well-formed sequence, or the size when every byte does.
size_t validUtf8Prefix(std::string_view utf8);
// Decodes UTF-8 into code points; each ill-formed sequence (its longest valid prefix, or a single
// stray byte) becomes one U+FFFD. Overlong forms, surrogates and values above U+10FFFF are ill-formed.
std::u32string decode(std::string_view utf8);
// Encodes code points as UTF-8; a surrogate or a value above U+10FFFF is written as U+FFFD.
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t cp);
size_t length(std::string_view utf8);  // number of code points

// Printable: not a control, format, line/paragraph separator, private-use or unassigned code
// point, and not a space character other than U+0020. (Surrogate code points are not printable.)
bool isPrintable(char32_t cp);
// White space as Unicode defines it (includes U+3000, U+0085, U+00A0, line/paragraph separators,
// and the ASCII controls 0x09-0x0D and 0x1C-0x1F).
bool isSpace(char32_t cp);
bool isDecimalDigit(char32_t cp);  // category Nd (full-width digits count)
int digitValue(char32_t cp);       // the value of a decimal digit, or -1

// The full-width forms of ASCII (U+FF01 to U+FF5E, as an input method gives "４１") and the
// ideographic space as their ASCII characters; every other character unchanged.
std::string narrowWidth(std::string_view utf8);

// Removes white space (isSpace) at both ends.
std::string strip(std::string_view utf8);
// The same, as a view into `utf8` (ASCII is looked at without a table).
std::string_view stripView(std::string_view utf8);

// Replaces every occurrence of `from` by `to`, left to right; an empty `from` changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// Splits at every occurrence of `sep` (non-empty); always gives at least one piece. An empty
// `sep` gives the whole text as the one piece.
std::vector<std::string> split(std::string_view text, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// A text for a message: unchanged when it has at most head + 1 + tail code points, otherwise its
// first `head` and last `tail` code points around "…".
std::string shortened(std::string_view utf8, size_t head = 200, size_t tail = 79);

// A value from outside as a message quotes it: at most 40 code points (the first 30 and the last 9
// around "…"), so that a refused value of any length never fills the message.
inline std::string shownValue(std::string_view utf8) { return shortened(utf8, 30, 9); }

}  // namespace kestrune::unicode
