#pragma once
// Ctrl-C on the command line: the first one asks the running work to stop (through its token);
// a second one ends the program at once, as usual. POSIX: SIGINT; Windows: the console's
// control handler.
#include "common/cancel.h"

namespace kestrune::shell {

// Routes Ctrl-C to `token` until stopInterrupts(). The token must outlive that call.
void routeInterruptsTo(cancel::Token& token);
void stopInterrupts();

}  // namespace kestrune::shell
