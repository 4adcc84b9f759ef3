#include "sitescrape/waiter.h"

#include <chrono>
#include <mutex>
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
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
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
