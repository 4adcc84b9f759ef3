/*
 * Converts between timetable texts and plain integers: times become seconds from hour zero, dates
 * become days from 1970-01-01. The parsers return nothing for malformed text, and the text
 * functions turn such numbers back. Dates pass through std::chrono both ways, so parseDate turns
 * "19700102" into 1 and dateText turns 1 into "19700102".
 */
#include "times.h"

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace kestrune::gtfs {

namespace {

bool digits(std::string_view t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return !t.empty();
}

// Expects text that digits() has accepted; parseDate passes at most four characters, so the result
// stays far inside int.
int number(std::string_view t) {
  int v = 0;
  for (char c : t) v = v * 10 + (c - '0');
  return v;
}

std::chrono::year_month_day civil(std::int32_t day) {
  return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(day)));
}

}  // namespace

std::optional<std::int32_t> parseTime(std::string_view text) {
  // H:MM:SS with one to three digits of hours; read once for nearly every row of stop_times.txt.
  const std::size_t n = text.size();
  // The length is tested first because n - 6 would wrap around for a very short text. Colons are
  // found from the end, which leaves the hours free to vary in width.
  if (n < 7 || n > 9 || text[n - 3] != ':' || text[n - 6] != ':') return std::nullopt;
  auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  std::int32_t hours = 0;
  for (std::size_t i = 0; i < n - 6; ++i) {
    if (!digit(i)) return std::nullopt;
    hours = hours * 10 + (text[i] - '0');
  }
  if (!digit(n - 5) || !digit(n - 4) || !digit(n - 2) || !digit(n - 1)) return std::nullopt;
  const int minutes = (text[n - 5] - '0') * 10 + (text[n - 4] - '0');
  const int seconds = (text[n - 2] - '0') * 10 + (text[n - 1] - '0');
  if (minutes > 59 || seconds > 59) return std::nullopt;
  // Hours may pass 23: "25:10:00" gives 90000 + 600 = 90600, a time after midnight on the same
  // service day.
  return hours * 3600 + minutes * 60 + seconds;
}

std::string timeText(std::int32_t seconds) {
  // Hours are not wrapped at 24: 90600 becomes "25:10" and 90605 becomes "25:10:05".
  const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return s == 0 ? fmt::format("{:02}:{:02}", h, m) : fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

std::optional<std::int32_t> parseDate(std::string_view text) {
  if (text.size() != 8 || !digits(text)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(number(text.substr(0, 4))),
                                        std::chrono::month(static_cast<unsigned>(number(text.substr(4, 2)))),
                                        std::chrono::day(static_cast<unsigned>(number(text.substr(6, 2))))};
  // Eight digits can still name no real day: "20230229" is refused here, "20240229" passes.
  if (!ymd.ok()) return std::nullopt;
  return static_cast<std::int32_t>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

// Monday is 0 and Sunday 6, the order of kNames in diaName; day 0 was a Thursday and gives 3.
int weekday(std::int32_t day) {
  return static_cast<int>(std::chrono::weekday(std::chrono::sys_days(std::chrono::days(day))).iso_encoding()) - 1;
}

std::string diaName(std::int32_t day) {
  static constexpr std::array<const char*, 7> kNames{"月", "火", "水", "木", "金", "土", "日"};
  const auto ymd = civil(day);
  return fmt::format("{:04}-{:02}-{:02}({})", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), kNames[static_cast<std::size_t>(weekday(day))]);
}

std::string dateText(std::int32_t day) {
  const auto ymd = civil(day);
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace kestrune::gtfs
