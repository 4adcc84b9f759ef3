#pragma once
// Puts back what a source test changed in the sources' own state (their sinks and sleep
// providers, which the sources still keep themselves): the sinks print to the console again and
// pauses are real again. The settings and endpoints belong to each test's App.
#include "common/display.h"
#include "opendata/endpoint.h"
#include "opendata/sink.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

namespace kestrune::shell::testing {

inline void resetSiteSource() {
  sitescrape::waiter::resetFunction();
  sitescrape::sink().setMessageFunction(display::consolePrinter);
  sitescrape::sink().setFetchedFunction(display::consolePrinter);
  sitescrape::sink().setLengthFunctionTo(display::consolePrinter);
}

inline void resetOpenDataSource() {
  opendata::transport::resetSleepFunction();
  opendata::sink().setMessageFunction(display::consolePrinter);
  opendata::sink().setErrorFunction(display::consolePrinter);
  opendata::sink().setFetchedFunction(display::consolePrinter);
  opendata::sink().setLengthFunctionTo(display::consolePrinter);
}

}  // namespace kestrune::shell::testing
