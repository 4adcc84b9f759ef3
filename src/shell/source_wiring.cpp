/*
 * Holds the long-lived wiring between the shell and the fetching sources. The fetchers sleep
 * through clocks whose sleep can be swapped while the program runs, and typed events are turned
 * back into display calls for the page and the command line.
 */
#include "shell/source_wiring.h"

#include "opendata/endpoint.h"
#include "sitescrape/waiter.h"

#include <type_traits>

namespace kestrune::shell {

void SwitchableClock::setSleep(SleepFunction f) {
  std::lock_guard l(mutex_);
  sleep_ = std::move(f);
}

void SwitchableClock::sleep(double seconds) {
  SleepFunction f;
  {
    // Copied under the lock and called outside it: a long pause does not block setSleep(), and a
    // replacement counts from the next sleep.
    std::lock_guard l(mutex_);
    f = sleep_;
  }
  if (f)
    f(seconds);
  else
    steady_.sleep(seconds);
}

void DisplaySink::report(const progress::Event& event) {
  std::visit(
      [this](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, progress::Stage>) {
          to_.message({boost::json::string(e.title)});
        } else if constexpr (std::is_same_v<T, progress::Length>) {
          to_.setLength({e.count});
        } else if constexpr (std::is_same_v<T, progress::Fetched>) {
          to_.fetched({boost::json::string(e.address)});
        } else if constexpr (std::is_same_v<T, progress::Message>) {
          to_.message({boost::json::string(e.text)});
        } else if constexpr (std::is_same_v<T, progress::FetchFailed>) {
          if (e.status)
            to_.message({"cannot read web page, Error code: ", *e.status});
          else
            to_.message({"cannot read web page, Reason: ", boost::json::string(e.reason)});
        } else if constexpr (std::is_same_v<T, progress::Failure>) {
          to_.error({boost::json::string(e.kind), boost::json::string(e.message)});
        } else {
          // A new event type fails to compile here until it gets a branch of its own.
          static_assert(std::is_same_v<T, progress::Result>);
          // The written path reaches the page and the command line from the conversion's result.
        }
      },
      event);
}

// The clocks are declared before the fetchers, hence already built when the fetchers receive them;
// keep that member order.
SourceWiring::SourceWiring()
    : siteFetcher(siteClock, sitescrape::waiter::policy()),
      openDataFetcher(openDataClock, opendata::transport::policy()) {}

SourceWiring& sourceWiring() {
  // Built on the first call, which the language makes safe between threads.
  static SourceWiring wiring;
  return wiring;
}

}  // namespace kestrune::shell
