// Station-time and operation values, and time formatting.
#include "oudia/values.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrune::oudia {
namespace {

// Hours wrap at 24 and are written without a leading zero, while minutes always take two digits,
// so 24:15 gives 015. Minutes carry over: 25:75 is 26:15 and becomes 215. Negative parts count
// back from midnight, so 0:-1 is 23:59. Version 1 drops the seconds before they can carry, which
// is why 6:30:75 is 630 there but 63115 in version 2.
TEST(FormatTime, TextsInBothVersions) {
  struct Case {
    const char* in;
    const char* v1;
    const char* v2;
  };
  const Case cases[] = {
      {"06:30", "630", "63000"},   {"00:05", "005", "00500"},      {"24:15", "015", "01500"},
      {"25:75", "215", "21500"},   {"23:59:59", "2359", "235959"}, {"6:30:75", "630", "63115"},
      {"630", "630", "63000"},     {"0630", "630", "63000"},       {"63000", "600", "63000"},
      {"-1:30", "2330", "233000"}, {"6:30:15:99", "630", "63015"}, {"0:-1", "2359", "235900"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTime(c.in, 1), c.v1) << c.in;
    EXPECT_EQ(formatTime(c.in, 2), c.v2) << c.in;
    EXPECT_EQ(formatTime(boost::json::value(c.in), 2), c.v2) << c.in;
  }
  EXPECT_EQ(formatTime("06:30"), "630");  // version 1 when not given
}

// In a number the last two whole digits are the minutes, those before them the hours, and the
// hundredths are the seconds: 630.5 is 6:30:50. A missing seconds part is written as 00 in version
// 2.
TEST(FormatTime, NumbersAndTimesOfDay) {
  EXPECT_EQ(formatTime(630, 2), "63000");
  EXPECT_EQ(formatTime(630.5, 2), "63050");
  EXPECT_EQ(formatTime(630.5, 1), "630");
  EXPECT_EQ(formatTime(2459.75, 2), "10015");  // 24:59:75 carries into 25:00:15
  EXPECT_EQ(formatTime(630.129, 2), "63012");  // hundredths cut off toward zero
  EXPECT_EQ(formatTime(boost::json::value(630), 1), "630");
  EXPECT_EQ(formatTime(boost::json::value(5.0), 2), "00500");
  EXPECT_EQ(formatTime(TimeOfDay{6, 30, 75}, 2), "63115");
  EXPECT_EQ(formatTime(TimeOfDay{6, 30, std::nullopt}, 2), "63000");
  EXPECT_EQ(formatTime(boost::json::value({{"hour", 25}, {"minute", 5}}), 1), "105");
}

// The text "5" fails although the number 5.0 above is read as five past midnight: a text without a
// colon needs more than two digits.
TEST(FormatTime, UnreadableTimesFail) {
  for (const char* bad : {"", "5", "12", "ab:cd", "6:", "6:3x", ":30", "6:30:xx"}) {
    EXPECT_THROW(formatTime(bad, 2), Error) << "'" << bad << "'";
  }
  EXPECT_THROW(formatTime(boost::json::value(true), 1), Error);
  EXPECT_THROW(formatTime(boost::json::value(boost::json::array{}), 1), Error);
}

// The entries cover both times, no time with a platform, arrival only, no time with platform "-",
// and departure only. Tests below depend on their order and on platform 0 being a real platform,
// distinct from none.
std::vector<EkiJikokuEntry> exampleEntries() {
  auto entry = [](int stop, const char* arr, const char* dep, boost::json::value platform) {
    EkiJikokuEntry e;
    e.stopType = stop;
    // A null pointer must not be turned into a value, so a time not given leaves the member at its
    // default.
    if (arr) e.arr = arr;
    if (dep) e.dep = dep;
    e.platformIndex = platform;
    return e;
  };
  return {entry(1, "06:30", "06:31", 1), entry(2, nullptr, nullptr, 0), entry(1, "06:40", nullptr, "-"),
          entry(0, nullptr, nullptr, "-"), entry(3, nullptr, "07:00", 2)};
}

// A time read from a file goes by its length, whatever the file's version: the texts of
// version 1 files saved by the editors hold HMMSS times too.
TEST(ReadFileTime, ByLength) {
  // Three or four digits are hours and minutes, five or six also have seconds: 11530 is 1:15:30,
  // or 4530 seconds. Nothing wraps or carries here, unlike in formatTime, so 2400, 660 and 63060
  // are refused, as are signs, blanks and colons.
  const struct {
    const char* text;
    std::optional<int> seconds;
  } cases[] = {
      {"630", 6 * 3600 + 30 * 60},
      {"0630", 6 * 3600 + 30 * 60},
      {"005", 5 * 60},
      {"2359", 23 * 3600 + 59 * 60},
      {"11530", 3600 + 15 * 60 + 30},
      {"011530", 3600 + 15 * 60 + 30},
      {"235959", 23 * 3600 + 59 * 60 + 59},
      {"00000", 0},
      // Neither form.
      {"", std::nullopt},
      {"63", std::nullopt},
      {"1234567", std::nullopt},
      {"6:30", std::nullopt},
      {"-630", std::nullopt},
      {" 630", std::nullopt},
      {"660", std::nullopt},
      {"2400", std::nullopt},
      {"63060", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readFileTime(c.text), c.seconds) << "'" << c.text << "'";
}

// A slash marks an arrival: "630/631" has both times, "640/" only the arrival, and a departure
// alone has no slash. Version 1 leaves platforms out, so the second entry shrinks from "2;$0" to
// "2".
TEST(EkiJikoku, WritesBothVersions) {
  EkiJikoku value(exampleEntries());
  EXPECT_EQ(value.toOudValue(1), "1;630/631,2,1;640/,0,3;700");
  EXPECT_EQ(value.toOudValue(2), "1;63000/63100$1,2;$0,1;64000/$-,0;$-,0;70000$2");
  EXPECT_EQ(value.toOudValue(), value.toOudValue(1));
  EXPECT_EQ(EkiJikoku().toOudValue(2), "");
}

// Times are kept as the text read, not converted. The empty third piece becomes an entry with stop
// type 0, so writing gives "0" where the text had nothing.
TEST(EkiJikoku, ReadsText) {
  EkiJikoku value = EkiJikoku::parse("1;630/631,2,,1;640/");
  ASSERT_EQ(value.size(), 4u);
  EXPECT_EQ(value[0].stopType, 1);
  EXPECT_EQ(value[0].arr, boost::json::value("630"));
  EXPECT_EQ(value[0].dep, boost::json::value("631"));
  EXPECT_EQ(value[1].stopType, 2);
  EXPECT_TRUE(value[1].arr.is_null() && value[1].dep.is_null() && value[1].platformIndex.is_null());
  EXPECT_EQ(value[2].stopType, 0);
  EXPECT_EQ(value[3].arr, boost::json::value("640"));
  EXPECT_TRUE(value[3].dep.is_null());
  EXPECT_EQ(value.toOudValue(1), "1;630/631,2,0,1;640/");
}

// Version 2 is used because version 1 would lose the platforms. "-" comes back as a string and 0
// as a number, and a "$" straight after the semicolon must not be taken for a departure.
TEST(EkiJikoku, ReadsBackWhatItWrites) {
  // Platforms "-" and platform-only entries ("2;$0") read back and write the same text again.
  const std::string written = EkiJikoku(exampleEntries()).toOudValue(2);
  EkiJikoku read = EkiJikoku::parse(written);
  EXPECT_EQ(read[2].platformIndex, boost::json::value("-"));
  EXPECT_EQ(read[1].platformIndex, boost::json::value(0));
  EXPECT_TRUE(read[1].dep.is_null());
  EXPECT_EQ(read.toOudValue(2), written);
  // An empty text is no entries at all, not one empty entry.
  EXPECT_EQ(EkiJikoku::parse("").size(), 0u);
}

// The check that reading a file makes refuses what parse refuses, with the same message.
TEST(EkiJikoku, UnreadablePiecesFail) {
  for (const char* bad : {"1;6/30/31", "x;630", "1;630$a", "a", "1;630,2$", "1.5"}) {
    const auto parsed = THROWN_ERROR(Error, EkiJikoku::parse(bad));
    // The message below is read from this error, so the test has to stop here if parse did not
    // throw.
    ASSERT_TRUE(parsed) << bad;
    EXPECT_ERROR(EkiJikoku::check(bad), ErrorKind::input, parsed->message()) << bad;
  }
  // Empty pieces, blanks around the numbers and a plus sign are accepted.
  for (const char* good : {"", ",,", "1;607$0,,1;630/,2,0;$-,1;63000/63115$1", " 1 ; 630", "+1;630"})
    EXPECT_NO_THROW(EkiJikoku::check(good)) << good;
}

// Each entry shows all four members, with null for what the text lacks; platforms are shown as a
// number or as "-".
TEST(EkiJikoku, ShownAsTheirEntries) {
  EXPECT_EQ(EkiJikoku::parse("1;630/631$2,2,0;$-").displayValue(),
            boost::json::parse(R"([{"stopType": 1, "dep": "631", "arr": "630", "platformIndex": 2},
                {"stopType": 2, "dep": null, "arr": null, "platformIndex": null},
                {"stopType": 0, "dep": null, "arr": null, "platformIndex": "-"}])"));
  EXPECT_EQ(EkiJikoku::parse("").displayValue(), boost::json::array());
}

// Only commas split the text; the slash and "$" stay inside an item, and both versions write the
// same.
TEST(Operation, SplitsAndJoins) {
  Operation op = Operation::parse("5/$0,5/$1");
  ASSERT_EQ(op.size(), 2u);
  EXPECT_EQ(op[0], "5/$0");
  EXPECT_EQ(op[1], "5/$1");
  EXPECT_EQ(op.toOudValue(1), "5/$0,5/$1");
  EXPECT_EQ(op.toOudValue(2), "5/$0,5/$1");
  EXPECT_EQ(op.displayValue(), (boost::json::array{"5/$0", "5/$1"}));
  // Unlike station times, an empty operation text gives one empty item.
  EXPECT_EQ(Operation::parse("").displayValue(), (boost::json::array{""}));
}

}  // namespace
}  // namespace kestrune::oudia
