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
  const auto first = text.find(':');
  if (first == std::string_view::npos || first == 0 || first > 3) return std::nullopt;
  const std::string_view h = text.substr(0, first), rest = text.substr(first + 1);
  if (rest.size() != 5 || rest[2] != ':') return std::nullopt;
  const std::string_view m = rest.substr(0, 2), s = rest.substr(3, 2);
  if (!digits(h) || !digits(m) || !digits(s)) return std::nullopt;
  if (number(m) > 59 || number(s) > 59) return std::nullopt;
  return number(h) * 3600 + number(m) * 60 + number(s);
}

std::string timeText(std::int32_t seconds) {
  const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return s == 0 ? fmt::format("{:02}:{:02}", h, m) : fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

std::optional<std::int32_t> parseDate(std::string_view text) {
  if (text.size() != 8 || !digits(text)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(number(text.substr(0, 4))),
                                        std::chrono::month(static_cast<unsigned>(number(text.substr(4, 2)))),
                                        std::chrono::day(static_cast<unsigned>(number(text.substr(6, 2))))};
  if (!ymd.ok()) return std::nullopt;
  return static_cast<std::int32_t>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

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
