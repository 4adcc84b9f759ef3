#pragma once
// Ctrl-C on the command line: the first one asks the running work to stop (through its token);
// a second one ends the program at once, as usual. POSIX: SIGINT; Windows: the console's
// control handler. Outside a route Ctrl-C keeps its usual action (it ends the program).
#include "common/cancel.h"

#include <memory>

namespace kestrune::shell {

// Routes Ctrl-C to `token` for the life of the object, which its owner holds for the span of the
// work (e.g. one conversion). The token must outlive the route. One route at a time per program.
// POSIX: the route blocks SIGINT in the constructing thread (threads it starts afterwards inherit
// that) and a thread of the route's own waits for it; the thread's signal mask and SIGINT's
// action are restored when the route ends. A thread started before the route does not block
// SIGINT: should the system hand the signal to it, the program ends as without a route (the
// command line starts none before its route).
class InterruptRoute {
 public:
  explicit InterruptRoute(cancel::Token& token);
  ~InterruptRoute();
  InterruptRoute(const InterruptRoute&) = delete;
  InterruptRoute& operator=(const InterruptRoute&) = delete;

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace kestrune::shell
