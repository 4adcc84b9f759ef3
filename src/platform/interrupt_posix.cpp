// Ctrl-C on POSIX systems: SIGINT, taken by a thread of the route's own with sigwaitinfo. A signal
// handler could reach the token only through a variable of the whole program; a waiting thread
// is handed it like any object.
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace kestrune::shell {
namespace {

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

// Ends the program by SIGINT itself, as a Ctrl-C does without a route.
[[noreturn]] void endByInterrupt() {
  std::signal(SIGINT, SIG_DFL);
  const sigset_t set = interruptSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGINT);  // to this thread, which no longer blocks it
  std::_Exit(128 + SIGINT);
}

}  // namespace

struct InterruptRoute::System {
  sigset_t previousMask{};
  struct sigaction previousAction {};
  std::atomic<bool> ending{false};
  std::thread watcher;
};

InterruptRoute::InterruptRoute(cancel::Token& token) : system_(std::make_unique<System>()) {
  const sigset_t set = interruptSet();
  pthread_sigmask(SIG_BLOCK, &set, &system_->previousMask);
  // The usual action while the route lasts, so that SIGINT stays pending for the watcher even
  // when the program was started with it ignored (an ignored signal is dropped on arrival).
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  sigaction(SIGINT, &usual, &system_->previousAction);

  try {
    system_->watcher = std::thread([&token, &ending = system_->ending] {
      const sigset_t waitFor = interruptSet();
      bool asked = false;
      for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&waitFor, &info) < 0) continue;  // interrupted by another signal's handler
        // The destructor's wake-up (a Ctrl-C that comes as the route ends is let go with it).
        if (ending.load()) return;
        if (asked) endByInterrupt();
        asked = true;
        token.request();
      }
    });
  } catch (...) {
    sigaction(SIGINT, &system_->previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &system_->previousMask, nullptr);
    throw;
  }
}

InterruptRoute::~InterruptRoute() {
  system_->ending.store(true);
  pthread_kill(system_->watcher.native_handle(), SIGINT);  // to the watcher alone, which blocks it
  system_->watcher.join();
  sigaction(SIGINT, &system_->previousAction, nullptr);
  pthread_sigmask(SIG_SETMASK, &system_->previousMask, nullptr);
}

}  // namespace kestrune::shell
