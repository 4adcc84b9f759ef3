// The bounds of the scraper's pause.
#include "sources/site/waiter.h"
#include "common/error.h"
#include "common/pause.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace kestrune;
namespace waiter = kestrune::sitescrape::waiter;

namespace {

// Checks the limits on pauses at two levels: setWaitTime refuses values outside 1 to 3600 seconds
// and leaves the fetcher's pause alone, while pauseDuration accepts any number and clamps it.
TEST(Waiter, RefusesAPauseOutsideItsBoundsAndKeepsTheOneInForce) {
  fetch::SteadyClock clock;
  fetch::Fetcher fetcher(clock, waiter::policy());
  EXPECT_DOUBLE_EQ(fetcher.pause(), waiter::kDefaultWaitTime);
  const double inf = std::numeric_limits<double>::infinity();
  for (double refused : {std::nan(""), inf, -inf, 1e308, 1e19, 3600.001, 0.999, 0.0, -5.0}) {
    // Set again each round, so every refusal is measured against a known pause.
    waiter::setWaitTime(fetcher, 2.5);
    EXPECT_ERROR(waiter::setWaitTime(fetcher, refused), ErrorKind::input, ::testing::HasSubstr("3600")) << refused;
    EXPECT_DOUBLE_EQ(fetcher.pause(), 2.5) << refused;
  }
  // Both bounds are themselves allowed.
  for (double taken : {1.0, 1.5, 3600.0}) {
    waiter::setWaitTime(fetcher, taken);
    EXPECT_DOUBLE_EQ(fetcher.pause(), taken);
  }
}

TEST(Waiter, PauseDurationNeverOverflowsToNothing) {
  using std::chrono::nanoseconds;
  // Derived from the constant, so the expectation follows if the limit changes.
  const auto longest = std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(kLongestWaitSeconds));
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    nanoseconds expected;
  } cases[] = {
      {1.5, nanoseconds(1'500'000'000)},
      {1e-9, nanoseconds(1)},
      {0, nanoseconds(0)},
      {-1, nanoseconds(0)},
      {std::nan(""), nanoseconds(0)},
      {-inf, nanoseconds(0)},
      {1e10, longest},
      {1e19, longest},
      {1e308, longest},
      {inf, longest},
  };
  for (const auto& c : cases) EXPECT_EQ(pauseDuration(c.seconds), c.expected) << c.seconds;
}

}  // namespace
