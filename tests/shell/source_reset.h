#pragma once
// Puts back what a source test changed in the sources' objects of the program: the sinks print to
// the console again, pauses are real again (the site's at its default length), and the settings
// are empty.
#include "common/display.h"
#include "opendata/endpoint.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "shell/source_wiring.h"
#include "sitescrape/waiter.h"

namespace kestrune::shell::testing {

inline void resetSiteSource() {
  sourceWiring().siteClock.setSleep(nullptr);
  sourceWiring().siteFetcher.setPause(sitescrape::waiter::kDefaultWaitTime);
  sourceWiring().siteDisplay.setMessageFunction(display::consolePrinter);
  sourceWiring().siteDisplay.setFetchedFunction(display::consolePrinter);
  sourceWiring().siteDisplay.setLengthFunctionTo(display::consolePrinter);
  setSettings(Settings{});
}

// Also rebuilds the endpoint table from the emptied settings.
inline void resetOpenDataSource() {
  sourceWiring().openDataClock.setSleep(nullptr);
  sourceWiring().openDataDisplay.setMessageFunction(display::consolePrinter);
  sourceWiring().openDataDisplay.setErrorFunction(display::consolePrinter);
  sourceWiring().openDataDisplay.setFetchedFunction(display::consolePrinter);
  sourceWiring().openDataDisplay.setLengthFunctionTo(display::consolePrinter);
  setSettings(Settings{});
  initEndpoints();
}

}  // namespace kestrune::shell::testing
