#pragma once
// The seven operations the page calls, registered on a page server.
#include "shell/page_server.h"

namespace kestrune::shell {

// The pause rule of setWait: a number of at least 1 is taken as it is, any other finite number
// gives 2; a value that is not finite is passed on unchanged (the scraper refuses it, as it
// refuses any pause above its greatest).
double waitTimeFor(double requested);

// Registers getVersion, setWait, getEkitanLineList, getEkitanSectionList, getODPTOperatorList,
// getODPTRailwayList and getTrainData on `server`, and makes the server tell pages whether a
// conversion runs.
void registerPageOperations(PageServer& server);

}  // namespace kestrune::shell
