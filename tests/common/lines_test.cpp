#include "text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace lines = kestrune::lines;
using Lines = std::vector<std::string_view>;

TEST(Lines, SplitsAtEachOfTheThreeBreaks) {
  const struct {
    std::string text;
    Lines expected;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n", {"a", ""}},
      {"a\r\n", {"a", ""}},
      {"a\r", {"a", ""}},
      {"\n\r\n\r", {"", "", "", ""}},
      {"a\n\rb", {"a", "", "b"}},                          // LF then CR: two breaks
      {"a\r\r\nb", {"a", "", "b"}},                        // CR then CR LF
      {"東京\r\n大阪\x0b京都", {"東京", "大阪\x0b京都"}},  // other controls stay in the line
  };
  for (const auto& c : cases) EXPECT_EQ(lines::split(c.text), c.expected) << c.text;
}

}  // namespace
