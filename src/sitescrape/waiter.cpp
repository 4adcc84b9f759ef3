/*
 * Keeps the pause length and a replaceable sleep function for the whole process behind one mutex;
 * callers read the pause with waitTime and pass the seconds to sleep, which does not consult the
 * stored pause.
 */
#include "sitescrape/waiter.h"

#include "common/error.h"
#include "common/pause.h"

#include <cmath>
#include <mutex>
#include <thread>
#include <fmt/format.h>

namespace kestrune::sitescrape {
namespace {

std::mutex& mutex() {
  static std::mutex m;
  return m;
}
double& waitTimeRef() {
  static double w = 1;
  return w;
}
void plainSleep(double seconds) {
  const auto duration = pauseDuration(seconds);
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}
waiter::SleepFunction& functionRef() {
  static waiter::SleepFunction f = plainSleep;
  return f;
}

}  // namespace

double waiter::waitTime() {
  std::lock_guard l(mutex());
  return waitTimeRef();
}
void waiter::setWaitTime(double seconds) {
  // NaN compares false with both bounds, so only the finite check stops it.
  if (!std::isfinite(seconds) || seconds < kLeastWaitTime || seconds > kGreatestWaitTime) {
    throw Error(ErrorKind::value, fmt::format("待ち時間は {} 秒以上 {} 秒以下で指定してください (受け取った値: {:g})",
                                              static_cast<int>(kLeastWaitTime), static_cast<int>(kGreatestWaitTime),
                                              seconds));
  }
  std::lock_guard l(mutex());
  waitTimeRef() = seconds;
}
void waiter::setFunction(SleepFunction f) {
  std::lock_guard l(mutex());
  // An empty function selects plainSleep, since calling an empty std::function would throw.
  functionRef() = f ? std::move(f) : SleepFunction(plainSleep);
}
void waiter::resetFunction() { setFunction(nullptr); }
void waiter::sleep(double seconds) {
  SleepFunction f;
  {
    // The lock covers just the copy: a pause can last minutes, and waitTime or setWaitTime must
    // not block meanwhile.
    std::lock_guard l(mutex());
    f = functionRef();
  }
  f(seconds);
}

}  // namespace kestrune::sitescrape
