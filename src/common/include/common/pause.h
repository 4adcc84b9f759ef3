#pragma once
// Seconds held as a double turned into a duration that the standard waits can take: converting a
// huge or infinite double straight to a clock's integer ticks overflows, and the wait then ends
// at once.
#include <chrono>
#include <cmath>

namespace kestrune {

// The longest single wait: far beyond any pause of the program, far below the tick range.
inline constexpr double kLongestWaitSeconds = 30.0 * 24 * 3600;

// Zero for a value that is not a positive number (NaN included), at most kLongestWaitSeconds.
inline std::chrono::nanoseconds pauseDuration(double seconds) {
  if (!(seconds > 0)) return std::chrono::nanoseconds(0);
  const double bounded = std::fmin(seconds, kLongestWaitSeconds);
  return std::chrono::nanoseconds(static_cast<long long>(std::ceil(bounded * 1e9)));
}

}  // namespace kestrune
