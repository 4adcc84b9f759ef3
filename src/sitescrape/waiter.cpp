#include "sitescrape/waiter.h"

#include "common/error.h"
#include "common/pause.h"

#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>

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
  if (!std::isfinite(seconds) || seconds < kLeastWaitTime || seconds > kGreatestWaitTime) {
    std::ostringstream shown;
    shown << seconds;
    throw Error(ErrorKind::value, "待ち時間は " + std::to_string(static_cast<int>(kLeastWaitTime)) + " 秒以上 " +
                                 std::to_string(static_cast<int>(kGreatestWaitTime)) +
                                 " 秒以下で指定してください (受け取った値: " + shown.str() + ")");
  }
  std::lock_guard l(mutex());
  waitTimeRef() = seconds;
}
void waiter::setFunction(SleepFunction f) {
  std::lock_guard l(mutex());
  functionRef() = f ? std::move(f) : SleepFunction(plainSleep);
}
void waiter::resetFunction() { setFunction(nullptr); }
void waiter::sleep(double seconds) {
  SleepFunction f;
  {
    std::lock_guard l(mutex());
    f = functionRef();
  }
  f(seconds);
}

}  // namespace kestrune::sitescrape
