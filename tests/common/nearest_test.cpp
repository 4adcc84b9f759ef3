/*
 * Checks the search that starts at a position and looks outward on both sides for the nearest one
 * that satisfies a predicate. The first test records which positions are asked about, and the
 * second covers long distances.
 */
#include "common/nearest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune::nearest {
namespace {

TEST(NearestOutward, FindsTheClosestMarkedPositionBeforeWinningTies) {
  struct Case {
    const char* label;
    std::string marks;  // 'x' marks a position that qualifies
    std::size_t from;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"before and after at equal distance: before", "x.x", 1, 0},
      {"after is nearer", "x...x.x", 5, 4},
      {"only after", "..x.x", 0, 2},
      {"only before, far away", "x......", 6, 0},
      {"the start itself does not count", "..x..", 2, std::nullopt},
      {"the start itself does not hide a neighbour", ".xx", 2, 1},
      {"nothing marked", ".....", 2, std::nullopt},
      {"one position", "x", 0, std::nullopt},
      {"at the end, searching back", "x.x.", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Keeps every position the search asks about, so that the start can be shown never to be among
    // them.
    std::vector<std::size_t> asked;
    const auto found = outward(c.from, c.marks.size(), [&](std::size_t p) {
      asked.push_back(p);
      // at() throws on a position outside the text, so a search running past either end, or
      // wrapping below zero, fails the test.
      return c.marks.at(p) == 'x';
    });
    EXPECT_EQ(found, c.expected);
    for (std::size_t p : asked) EXPECT_NE(p, c.from);
  }
}

TEST(NearestOutward, ReachesPastTenThousandSteps) {
  // Only the far end qualifies, 29999 steps away, once in each direction. Starting at an edge also
  // means that one side has no positions from the outset.
  const std::size_t size = 30000;
  EXPECT_EQ(outward(0, size, [&](std::size_t p) { return p == size - 1; }), size - 1);
  EXPECT_EQ(outward(size - 1, size, [](std::size_t p) { return p == 0; }), 0u);
}

}  // namespace
}  // namespace kestrune::nearest
