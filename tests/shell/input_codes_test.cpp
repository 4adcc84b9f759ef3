// Codes as users type them: full-width forms read as ASCII, and codes that cannot be right
// refused before they reach an address.
#include "app/input_codes.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;

TEST(InputCodes, FullWidthFormsAndBlanksAreReadAsTyped) {
  struct Case {
    // One function type lets a single table mix the readers of area, line, date and railway codes.
    std::function<std::string(std::string_view)> read;
    std::string typed, read_as;
  } cases[] = {
      {areaCodeOf, "４１", "41"},
      {areaCodeOf, " 41\u3000", "41"},
      {lineCodeOf, "１２３－０", "123-0"},
      {lineCodeOf, "Ｌ１", "L1"},
      {dateOf, "２０２４０４１５", "20240415"},
      {dateOf, "20240229", "20240229"},  // a leap year
      {dateOf, "20000229", "20000229"},
      {railwayIdOf, "odpt.Railway:JR-East.Yamanote", "odpt.Railway:JR-East.Yamanote"},
      {railwayIdOf, "ｏｄｐｔ．Ｒａｉｌｗａｙ：Ｔｏｋｙｏ.Ｇｉｎｚａ ", "odpt.Railway:Tokyo.Ginza"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.typed), c.read_as) << c.typed;
}

// A blank inside a code is not dropped, so "4 1" fails. Eight digits are not enough for a date:
// 20240230 passes February's 29 days, 20230229 is in no leap year, 19001329 has month 13 and
// 20240400 has day 0.
TEST(InputCodes, CodesThatCannotBeRightAreRefusedWithWhatIsExpected) {
  struct Case {
    std::function<std::string(std::string_view)> read;
    // The message is matched as a substring, so a row may give only the part that matters to it.
    std::string typed, message;
  } cases[] = {
      {areaCodeOf, "abc", "エリアコードは数字です (受け取った値: abc)"},
      {areaCodeOf, "", "エリアコードは数字です"},
      {areaCodeOf, "4 1", "エリアコードは数字です"},
      {lineCodeOf, "123ー0", "路線コードは英数字と - _ です"},  // a long vowel mark, not a hyphen
      {lineCodeOf, "L1/../x", "路線コードは英数字と - _ です"},
      {dateOf, "20240230", "暦にある日です (受け取った値: 20240230"},
      {dateOf, "20230229", "暦にある日です"},
      {dateOf, "19001329", "暦にある日です"},
      {dateOf, "20240400", "暦にある日です"},
      {dateOf, "2024-04-15", "YYYYMMDD の 8 桁"},
      {railwayIdOf, "本線", "路線の ID は odpt.Railway:事業者.路線 の形です (受け取った値: 本線)"},
      {railwayIdOf, "odpt.Railway:", "odpt.Railway:事業者.路線"},
      {railwayIdOf, "odpt.Railway:A B", "odpt.Railway:事業者.路線"},
      {railwayIdOf, "odpt.Railway:A&acl:consumerKey=x", "odpt.Railway:事業者.路線"},
  };
  for (const auto& c : cases) EXPECT_ERROR(c.read(c.typed), ErrorKind::input, HasSubstr(c.message));
}

}  // namespace
}  // namespace kestrune::shell
