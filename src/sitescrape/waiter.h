#pragma once
// Pacing of the site scraper: the pause before every page fetch and the sleep provider through
// which all of its pauses go. Shared by every fetch of the run; safe to change from any thread.
#include <functional>

namespace kestrune::sitescrape {

class waiter {
 public:
  // Bounds of the pause in seconds: no value brings two page requests closer than the least.
  static constexpr double kLeastWaitTime = 1;
  static constexpr double kGreatestWaitTime = 3600;

  // Pause in seconds before every page fetch (default 1). Each fetch reads it at its start.
  static double waitTime();
  // Throws kestrune::Error (ValueError) for a value outside [kLeastWaitTime, kGreatestWaitTime]
  // or not finite; the pause in force then stays.
  static void setWaitTime(double seconds);

  // The sleep provider (default: a plain blocking sleep). Tests install a recording one.
  using SleepFunction = std::function<void(double seconds)>;
  static void setFunction(SleepFunction f);
  static void resetFunction();

  static void sleep(double seconds);
};

}  // namespace kestrune::sitescrape
