#pragma once
// Puts back what a source test changed in the program-wide source state: the sinks print to the
// console again, pauses are real again, and the settings are empty.
#include "common/display.h"
#include "opendata/endpoint.h"
#include "opendata/sink.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

namespace kestrune::shell::testing {

inline void resetSiteSource() {
  sitescrape::waiter::resetFunction();
  sitescrape::sink().setMessageFunction(display::consolePrinter);
  sitescrape::sink().setFetchedFunction(display::consolePrinter);
  sitescrape::sink().setLengthFunctionTo(display::consolePrinter);
  setSettings(Settings{});
}

// Also rebuilds the endpoint table from the emptied settings.
inline void resetOpenDataSource() {
  opendata::transport::resetSleepFunction();
  opendata::sink().setMessageFunction(display::consolePrinter);
  opendata::sink().setErrorFunction(display::consolePrinter);
  opendata::sink().setFetchedFunction(display::consolePrinter);
  opendata::sink().setLengthFunctionTo(display::consolePrinter);
  setSettings(Settings{});
  initEndpoints();
}

}  // namespace kestrune::shell::testing
