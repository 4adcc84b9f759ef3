/*
 * Converts times given as text, numbers or objects into the digits of the file form, and reads and
 * writes station-time lists and operation lists. Whatever its shape, a time ends in appendHms,
 * which carries, wraps into one day and decides by version whether seconds are written.
 * Station-time text is cut up by readPieces, which both parse and check use. Parsing keeps arrival
 * and departure as unread text, so a bad time is noticed only when the entry is written.
 */
#include "oudia/values.h"

#include "common/error.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrune::oudia {
namespace {

constexpr const char* kTimeError = "時刻に変換できません: ";
constexpr const char* kEkiJikokuError = "駅時刻を読めません: ";

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a decimal whole number: optional blanks around, an optional sign, ASCII digits.
std::optional<std::int64_t> readWhole(std::string_view s) {
  // The usual case first: a few plain digits.
  if (!s.empty() && s.size() <= 18) {
    // At most 18 digits stay below 10^18, so this loop needs no overflow check. On any other
    // character the general reading below starts again from the whole text.
    std::int64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) return v;
  }
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Blanks alone or a sign alone are not a number.
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    // Tested before multiplying, so `v` cannot overflow. The magnitude is built up as a positive
    // number, so the lowest int64 value is refused as well.
    if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

// C++ division rounds toward zero; this rounds down, so that -1 / 60 gives -1 and floorMod(-1, 60)
// gives 59. Times before midnight wrap correctly only that way.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Needs 0 to 99; appendHms passes 0 to 59.
void appendTwoDigits(std::string& out, std::int64_t v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// Accepts fields out of range and carries them upward: 23, 59, 75 becomes 0:00:15, written "00015"
// for version 2 and "000" otherwise. The hour has no leading zero, while minute and second have
// two digits each. Without version 2 the seconds are dropped, but their carry still counts.
void appendHms(std::string& out, std::int64_t hour, std::int64_t minute, std::int64_t second, int version) {
  std::int64_t carrySeconds = floorDiv(second, 60);
  hour = floorMod(hour + floorDiv(minute + carrySeconds, 60), 24);
  minute = floorMod(minute + carrySeconds, 60);
  second = floorMod(second, 60);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, hour);
  out.append(buf, r.ptr);
  appendTwoDigits(out, minute);
  if (version == 2) appendTwoDigits(out, second);
}

// `whole` serves only the error message, which shows the full time text instead of the part that
// failed.
std::int64_t part(std::string_view p, std::string_view whole) {
  auto v = readWhole(p);
  if (!v) throw Error(ErrorKind::input, kTimeError + quoted(whole));
  return *v;
}

// Splits a text without ":" into hour / minute / second texts by character positions counted
// from the end (the last two characters are the minute, or the last four minute and second).
void appendDigitsText(std::string& out, std::string_view text, int version) {
  std::u32string cps;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Positions are counted in code points here, so that a cut never falls inside a multi-byte
  // character.
  if (!ascii) cps = unicode::decode(text);
  size_t n = ascii ? text.size() : cps.size();
  auto slice = [&](size_t from, size_t to) -> std::string {
    if (ascii) return std::string(text.substr(from, to - from));
    return unicode::encode(std::u32string_view(cps).substr(from, to - from));
  };
  // Stops at 0 for short texts. One or two characters therefore leave the hour empty, and part()
  // throws on it.
  auto fromEnd = [&](size_t k) { return n > k ? n - k : 0; };
  // For version 2, "12345" is cut into 1, 23 and 45, while "905" is still hour 9 and minute 05
  // with second 0.
  if (n < 5 || version != 2) {
    std::string h = slice(0, fromEnd(2)), m = slice(fromEnd(2), n);
    appendHms(out, part(h, text), part(m, text), 0, version);
  } else {
    std::string h = slice(0, n - 4), m = slice(n - 4, n - 2), s = slice(n - 2, n);
    appendHms(out, part(h, text), part(m, text), part(s, text), version);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendTextTime(std::string& out, std::string_view text, int version) {
  // The record's own form HH:MM, read without the general splitting.
  if (text.size() == 5 && text[2] == ':' && isDigit(text[0]) && isDigit(text[1]) && isDigit(text[3]) &&
      isDigit(text[4])) {
    // The digits are not checked for range: "24:10" goes through as hour 24 and appendHms wraps it
    // to "010".
    appendHms(out, (text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0'), 0, version);
    return;
  }
  size_t c1 = text.find(':');
  if (c1 == std::string_view::npos) {
    appendDigitsText(out, text, version);
    return;
  }
  size_t c2 = text.find(':', c1 + 1);
  std::string_view h = text.substr(0, c1);
  std::string_view m = c2 == std::string_view::npos ? text.substr(c1 + 1) : text.substr(c1 + 1, c2 - c1 - 1);
  std::int64_t second = 0;
  // Seconds are read for version 2 only; for other versions the text behind the second colon is
  // not looked at. Anything from a third colon on is ignored.
  if (c2 != std::string_view::npos && version == 2) {
    size_t c3 = text.find(':', c2 + 1);
    std::string_view s = c3 == std::string_view::npos ? text.substr(c2 + 1) : text.substr(c2 + 1, c3 - c2 - 1);
    second = part(s, text);
  }
  appendHms(out, part(h, text), part(m, text), second, version);
}

// A number of hundredths written in decimal, zero-filled to six characters after any sign:
// hour = all but the last four characters, minute and second the pairs before and at the end.
void appendHundredths(std::string& out, std::int64_t hundredths, int version) {
  char buf[32];
  // Negating cannot overflow: both callers limit the number before it gets here.
  auto r = std::to_chars(buf, buf + sizeof buf, hundredths < 0 ? -hundredths : hundredths);
  std::string digits(buf, r.ptr);
  // The sign takes one place, so either way at least two characters remain in front of the last
  // four and `n - 4` below cannot underflow. The number 905 arrives as 90500, is filled to
  // "090500" and gives 9:05:00; -105 becomes "-10500", hour -1 and minute 5, which wraps to 23:05.
  size_t width = hundredths < 0 ? 5 : 6;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  if (hundredths < 0) digits.insert(0, 1, '-');
  size_t n = digits.size();
  std::string_view d(digits);
  appendHms(out, part(d.substr(0, n - 4), d), part(d.substr(n - 4, 2), d), part(d.substr(n - 2), d), version);
}

void appendNumberTime(std::string& out, double number, int version) {
  // Digits past the second decimal are cut off, not rounded; 905.5 becomes 90550, which is
  // 9:05:50.
  double scaled = std::trunc(number * 100);
  // Refuses NaN and infinity too. The limit lies just below 2^53, where a double still holds each
  // whole number exactly, so the cast below is exact.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15)
    throw Error(ErrorKind::input, kTimeError + json::shownValue(boost::json::value(number)));
  appendHundredths(out, static_cast<std::int64_t>(scaled), version);
}

void appendIntegerTime(std::string& out, std::int64_t number, int version) {
  // Tested before multiplying by 100, since signed overflow would be undefined.
  if (number > std::numeric_limits<std::int64_t>::max() / 100 ||
      number < std::numeric_limits<std::int64_t>::min() / 100)
    throw Error(ErrorKind::input, kTimeError + std::to_string(number));
  appendHundredths(out, number * 100, version);
}

// A missing member, a null or a fraction is refused, and the message shows the whole object.
std::int64_t wholeMember(const boost::json::object& o, std::string_view key, const boost::json::value& whole) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_int64()) return v->get_int64();
  if (v && v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->get_uint64());
  throw Error(ErrorKind::input, kTimeError + json::shownValue(whole));
}

void appendTimeOfDay(std::string& out, const TimeOfDay& t, int version) {
  appendHms(out, t.hour, t.minute, t.second.value_or(0), version);
}

}  // namespace

// Picks the reading by JSON kind; integers do not pass through double, so they lose no digits.
// Null, booleans and arrays throw, so a caller with an optional time must test for null first, as
// appendOudText does. An unreadable time throws before anything is added to `out`.
void appendFormattedTime(std::string& out, const boost::json::value& value, int version) {
  switch (value.kind()) {
    case boost::json::kind::string: {
      const auto& s = value.get_string();
      appendTextTime(out, std::string_view(s.data(), s.size()), version);
      return;
    }
    case boost::json::kind::int64: appendIntegerTime(out, value.get_int64(), version); return;
    case boost::json::kind::uint64:
      if (value.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw Error(ErrorKind::input, kTimeError + std::to_string(value.get_uint64()));
      appendIntegerTime(out, static_cast<std::int64_t>(value.get_uint64()), version);
      return;
    case boost::json::kind::double_: appendNumberTime(out, value.get_double(), version); return;
    case boost::json::kind::object: {
      const auto& o = value.get_object();
      TimeOfDay t{wholeMember(o, "hour", value), wholeMember(o, "minute", value), std::nullopt};
      // "second" may be absent, but when present it must be a whole number; a null there throws.
      if (o.contains("second")) t.second = wholeMember(o, "second", value);
      appendTimeOfDay(out, t, version);
      return;
    }
    default: throw Error(ErrorKind::input, kTimeError + json::shownValue(value));
  }
}

std::string formatTime(std::string_view text, int version) {
  std::string out;
  appendTextTime(out, text, version);
  return out;
}
// Without this overload a string literal would be ambiguous between the string_view and
// std::string ones.
std::string formatTime(const char* text, int version) { return formatTime(std::string_view(text), version); }
std::string formatTime(const std::string& text, int version) { return formatTime(std::string_view(text), version); }
std::string formatTime(double number, int version) {
  std::string out;
  appendNumberTime(out, number, version);
  return out;
}
std::string formatTime(std::int64_t number, int version) {
  std::string out;
  appendIntegerTime(out, number, version);
  return out;
}
// An int converts equally well to double and to int64, so the call needs an overload of its own.
std::string formatTime(int number, int version) { return formatTime(static_cast<std::int64_t>(number), version); }
std::string formatTime(const TimeOfDay& time, int version) {
  std::string out;
  appendTimeOfDay(out, time, version);
  return out;
}
std::string formatTime(const boost::json::value& value, int version) {
  std::string out;
  appendFormattedTime(out, value, version);
  return out;
}

// Reads the digits that appendHms writes, as seconds since midnight: "905" gives 32700 and "90530"
// gives 32730. Three or four digits are hour and minute, five or six include the second. Unlike
// formatTime it takes no blanks, signs or colons.
std::optional<int> readFileTime(std::string_view text) {
  if (text.size() < 3 || text.size() > 6) return std::nullopt;
  for (char c : text)
    if (!isDigit(c)) return std::nullopt;
  auto number = [&](size_t from, size_t count) {
    int v = 0;
    for (char c : text.substr(from, count)) v = v * 10 + (c - '0');
    return v;
  };
  const bool withSeconds = text.size() >= 5;
  const size_t hourDigits = text.size() - (withSeconds ? 4 : 2);
  const int hour = number(0, hourDigits), minute = number(hourDigits, 2);
  const int second = withSeconds ? number(hourDigits + 2, 2) : 0;
  // Out-of-range fields are refused here, not wrapped.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return hour * 3600 + minute * 60 + second;
}

// ---- EkiJikoku ----

boost::json::object EkiJikokuEntry::toJson() const {
  boost::json::object o;
  o["stopType"] = stopType;
  o["dep"] = dep;
  o["arr"] = arr;
  o["platformIndex"] = platformIndex;
  return o;
}

// An entry with stop type 1, arrival "9:05", departure "9:06" and platform 0 becomes
// "1;90500/90600$0" for version 2 and "1;905/906" for others, which leave the platform out.
void EkiJikokuEntry::appendOudText(std::string& out, int version) const {
  char buf[24];
  // Version 2 writes stop type 3 as 0, so reading the text back gives 0.
  if (version == 2 && stopType == 3) {
    out += '0';
  } else {
    auto r = std::to_chars(buf, buf + sizeof buf, stopType);
    out.append(buf, r.ptr);
  }
  size_t mark = out.size();
  out += ';';
  // The slash follows the arrival even without a departure; "905/" is how the reader tells an
  // arrival from a departure.
  if (!arr.is_null()) {
    appendFormattedTime(out, arr, version);
    out += '/';
  }
  if (!dep.is_null()) appendFormattedTime(out, dep, version);
  if (version == 2 && !platformIndex.is_null()) {
    out += '$';
    if (platformIndex.is_string()) {
      out.append(platformIndex.get_string().data(), platformIndex.get_string().size());
    } else {
      auto r = std::to_chars(buf, buf + sizeof buf, platformIndex.to_number<std::int64_t>());
      out.append(buf, r.ptr);
    }
  }
  if (out.size() == mark + 1) out.resize(mark);  // no time text: the stop type stands alone
}

// Counts the longer version 2 form with two-digit hours. It is only an estimate: long stop types
// or platform numbers can exceed it.
size_t EkiJikoku::textSizeEstimate() const {
  // Stop type, ";", arrival HMMSS and "/", departure, "$" and platform, ",".
  size_t size = 0;
  for (const auto& e : entries_) {
    size += 3 + (e.arr.is_null() ? 0 : 7) + (e.dep.is_null() ? 0 : 6);
    if (const auto* s = e.platformIndex.if_string())
      size += 1 + s->size();
    else if (!e.platformIndex.is_null())
      size += 4;
  }
  return size;
}

namespace {

// One piece of a station-time text, as its parts read.
struct Piece {
  std::int64_t stopType = 0;
  // Views into the text being read, valid only as long as that text; parse copies them into
  // strings.
  std::optional<std::string_view> arr, dep;
  std::optional<std::int64_t> platform;
  bool noTracks = false;  // the platform "-"
};

// Calls `visit(piece)` for each ","-separated piece of `text` (none for the empty text, which is
// what an empty value writes). Throws kestrune::Error (kind input) naming an unreadable piece.
template <class Visit>
void readPieces(std::string_view text, Visit visit) {
  if (text.empty()) return;
  size_t start = 0;
  // Empty pieces are visited too, so entries keep their positions: "1;905,,2" gives three pieces,
  // the middle one with stop type 0 and no times.
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view original =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Names the full piece in the error, which is why `original` is kept while `piece` gets
    // shorter.
    auto whole = [&](std::string_view s) {
      auto v = readWhole(s);
      if (!v) throw Error(ErrorKind::input, kEkiJikokuError + quoted(original));
      return *v;
    };
    std::string_view piece = original;
    Piece p;
    // The platform is cut off first, so that the times end where the text ends and the test for a
    // closing slash works.
    if (size_t dollar = piece.find('$'); dollar != std::string_view::npos) {
      std::string_view platform = piece.substr(dollar + 1);
      // "-" is what the writer stores for a station without tracks; it stays that text.
      if (platform == "-")
        p.noTracks = true;
      else
        p.platform = whole(platform);
      piece = piece.substr(0, dollar);
    }
    if (size_t semi = piece.find(';'); semi != std::string_view::npos) {
      p.stopType = whole(piece.substr(0, semi));
      std::string_view times = piece.substr(semi + 1);
      size_t slash = times.find('/');
      if (times.empty()) {
        // A platform-only entry ("0;$0"): no times at all.
      } else if (times.back() == '/') {
        // Tested before the general slash case, which would give an empty departure text instead
        // of none.
        p.arr = times.substr(0, times.size() - 1);
      } else if (slash != std::string_view::npos) {
        if (times.find('/', slash + 1) != std::string_view::npos)
          throw Error(ErrorKind::input, kEkiJikokuError + quoted(original));
        p.arr = times.substr(0, slash);
        p.dep = times.substr(slash + 1);
      } else {
        p.dep = times;
      }
    } else {
      p.stopType = piece.empty() ? 0 : whole(piece);
    }
    visit(p);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace

// Checks the structure, stop types and platform numbers only; the times are stored as they stand.
// An unreadable piece throws and no partial list is returned.
EkiJikoku EkiJikoku::parse(std::string_view text) {
  std::vector<EkiJikokuEntry> entries;
  readPieces(text, [&](const Piece& p) {
    EkiJikokuEntry& e = entries.emplace_back();
    e.stopType = p.stopType;
    if (p.arr) e.arr = boost::json::string(*p.arr);
    if (p.dep) e.dep = boost::json::string(*p.dep);
    if (p.noTracks)
      e.platformIndex = "-";
    else if (p.platform)
      e.platformIndex = *p.platform;
  });
  return EkiJikoku(std::move(entries));
}

// Throws on the same texts as parse, without building entries.
void EkiJikoku::check(std::string_view text) {
  readPieces(text, [](const Piece&) {});
}

// No entries write the empty text, which readPieces turns back into no entries.
void EkiJikoku::appendOudValue(std::string& out, int version) const {
  bool first = true;
  for (const auto& e : entries_) {
    if (!first) out += ',';
    first = false;
    e.appendOudText(out, version);
  }
}

boost::json::value EkiJikoku::displayValue() const {
  boost::json::array a;
  a.reserve(entries_.size());
  for (const auto& e : entries_) a.push_back(e.toJson());
  return a;
}

// ---- Operation ----

Operation Operation::parse(std::string_view text) { return Operation(unicode::split(text, ",")); }

size_t Operation::textSizeEstimate() const {
  size_t size = 0;
  for (const auto& s : items_) size += s.size() + 1;
  return size;
}

// The version is unused: an operation list has one form for all versions.
void Operation::appendOudValue(std::string& out, int) const {
  bool first = true;
  for (const auto& s : items_) {
    if (!first) out += ',';
    first = false;
    out += s;
  }
}

boost::json::value Operation::displayValue() const {
  boost::json::array a;
  for (const auto& s : items_) a.emplace_back(s);
  return a;
}

}  // namespace kestrune::oudia
