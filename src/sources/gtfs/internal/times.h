#pragma once
// Times and dates as feeds write them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::gtfs {

// "H:MM:SS" or "HH:MM:SS" (hours may pass 24) as seconds from the start of the service day; none for
// any other text.
std::optional<std::int32_t> parseTime(std::string_view text);
// The record's time text: HH:MM, with :SS when the seconds are not zero; hours of 24 or more kept.
std::string timeText(std::int32_t seconds);

// A calendar date YYYYMMDD as a day number (days since 1970-01-01); none unless it is a real date.
std::optional<std::int32_t> parseDate(std::string_view text);
// 0 for Monday ... 6 for Sunday.
int weekday(std::int32_t day);
// "2024-04-15(月)".
std::string diaName(std::int32_t day);
// "20240415".
std::string dateText(std::int32_t day);

}  // namespace kestrune::gtfs
