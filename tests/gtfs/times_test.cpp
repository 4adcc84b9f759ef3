/*
 * Checks the GTFS time and date helpers against fixed examples. Time text must give a count of
 * seconds or, when refused, an empty optional, and seconds must come back as text that drops them
 * when they are zero. Dates are parsed, then written both for display with the weekday and in the
 * compact form. The tests share no state, so their order does not matter.
 */
#include "times.h"

#include <gtest/gtest.h>

namespace kestrune::gtfs {
namespace {

TEST(GtfsTimes, ReadsPaddedUnpaddedAndLateTimesAndRefusesTheRest) {
  // Hours may have one to three digits and pass 24, while minutes and seconds need two digits
  // below 60: 25:10:00 is 25 * 3600 + 10 * 60 = 90600.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"07:42:00", 7 * 3600 + 42 * 60},  {"7:42:00", 7 * 3600 + 42 * 60}, {"00:00:05", 5},
      {"25:10:00", 25 * 3600 + 10 * 60}, {"100:00:00", 100 * 3600},       {"7:42", std::nullopt},
      {"07:60:00", std::nullopt},        {"07:00:60", std::nullopt},      {"7:4:00", std::nullopt},
      {"-1:00:00", std::nullopt},        {" 7:42:00", std::nullopt},      {"07:42:00:00", std::nullopt},
      {":42:00", std::nullopt},          {"ab:cd:ef", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(parseTime(text), seconds) << text;
}

TEST(GtfsTimes, WritesHoursAndMinutesWithSecondsOnlyWhenThereAreAny) {
  EXPECT_EQ(timeText(7 * 3600 + 42 * 60), "07:42");
  EXPECT_EQ(timeText(7 * 3600 + 42 * 60 + 30), "07:42:30");
  EXPECT_EQ(timeText(25 * 3600 + 10 * 60), "25:10");
  EXPECT_EQ(timeText(0), "00:00");
}

TEST(GtfsTimes, DatesAreRealCalendarDates) {
  EXPECT_EQ(diaName(*parseDate("20240415")), "2024-04-15(月)");
  EXPECT_EQ(diaName(*parseDate("20240421")), "2024-04-21(日)");
  EXPECT_EQ(diaName(*parseDate("20240229")), "2024-02-29(木)");
  EXPECT_EQ(dateText(*parseDate("20240229")), "20240229");
  // 2023 is no leap year, so its 29 February is refused although that of 2024 parses above.
  for (const char* bad : {"20230229", "20241301", "2024041", "2024-04-15", "abcdefgh", ""})
    EXPECT_FALSE(parseDate(bad)) << bad;
}

}  // namespace
}  // namespace kestrune::gtfs
