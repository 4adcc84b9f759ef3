#pragma once
// The objects the two fetching sources are handed: their fetchers (the site's pause lives in its
// fetcher), the clocks through which they sleep, their progress sinks and the open-data entity
// cache. One set for the program's life; the page shell and the command line set the clocks'
// sleeps and attach the displays.
#include "common/display.h"
#include "common/fetch.h"
#include "common/progress.h"
#include "opendata/api.h"

#include <functional>
#include <mutex>

namespace kestrune::shell {

// The steady clock, whose sleep the shell replaces (a pause the page or Ctrl-C may end early).
class SwitchableClock final : public fetch::Clock {
 public:
  using SleepFunction = std::function<void(double seconds)>;
  // nullptr: a plain blocking sleep.
  void setSleep(SleepFunction f);
  void sleep(double seconds) override;
  double now() override { return steady_.now(); }

 private:
  std::mutex mutex_;
  SleepFunction sleep_;
  fetch::SteadyClock steady_;
};

// Typed progress events turned into the four calls of a display, in the forms the page and the
// command line read: a stage and a note as `message(text)`, a length as `setLength(n)`, an
// address as `fetched(address)`, a refused page as `message("cannot read web page, Error code: ",
// status)`, a failed connection as `message("cannot read web page, Reason: ", reason)`, a failure
// as `error(kind, message)`.
class DisplaySink final : public progress::Sink {
 public:
  explicit DisplaySink(display& to) : to_(to) {}
  void report(const progress::Event& event) override;

 private:
  display& to_;
};

struct SourceWiring {
  display siteDisplay;
  display openDataDisplay;
  DisplaySink siteSink{siteDisplay};
  DisplaySink openDataSink{openDataDisplay};
  SwitchableClock siteClock;
  SwitchableClock openDataClock;
  fetch::Fetcher siteFetcher;
  fetch::Fetcher openDataFetcher;
  opendata::Cache openDataCache;

  SourceWiring();
};

// The program's one set.
SourceWiring& sourceWiring();

}  // namespace kestrune::shell
