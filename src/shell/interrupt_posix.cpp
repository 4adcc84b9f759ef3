// Ctrl-C on POSIX systems: SIGINT.
#include "shell/interrupt.h"

#include <atomic>
#include <csignal>

namespace kestrune::shell {
namespace {

std::atomic<cancel::Token*> target{nullptr};

extern "C" void onInterrupt(int) {
  cancel::Token* token = target.load();
  if (token && !token->requested()) {
    token->request();
    return;
  }
  // The first Ctrl-C has already set the token, or no token is routed. SIGINT stays blocked inside
  // its own handler, so the raised signal ends the process as the handler returns.
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

}  // namespace

void routeInterruptsTo(cancel::Token& token) {
  // Stored before the handler goes in, so a signal arriving right after finds its token.
  target.store(&token);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void stopInterrupts() {
  std::signal(SIGINT, SIG_DFL);
  target.store(nullptr);
}

}  // namespace kestrune::shell
