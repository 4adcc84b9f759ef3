// Ctrl-C routes on POSIX systems. The signal mask and SIGINT's action belong to the process, so
// each case runs in a child process of its own and reports by how it ends; a SIGINT is sent to
// the whole process, as the terminal sends a Ctrl-C.
#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace kestrune::shell {
namespace {

template <class Done>
bool within5Seconds(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// A signal that a process sends itself, unblocked in the sending thread, arrives before kill()
// returns; the pause only leaves room for a slower system.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

[[noreturn]] void fail(const char* why) {
  std::fputs(why, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  _exit(1);
}

// A Ctrl-C during the route asks the token and the program goes on; after the route SIGINT is no
// longer blocked, and a Ctrl-C meets the action it had before the route (ignored or the usual).
[[noreturn]] void ctrlCDuringAndAfterARoute(bool ignoredBefore) {
  if (ignoredBefore) std::signal(SIGINT, SIG_IGN);
  cancel::Token token;
  {
    const InterruptRoute route(token);
    ::kill(::getpid(), SIGINT);
    if (!within5Seconds([&] { return token.requested(); })) fail("the token was not asked");
  }
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  if (sigismember(&mask, SIGINT)) fail("SIGINT is still blocked");
  std::fputs("route ended\n", stderr);
  std::fflush(stderr);
  ::kill(::getpid(), SIGINT);
  pause();
  _exit(0);
}

// The second Ctrl-C of a route ends the program by the signal itself, at once.
[[noreturn]] void twoCtrlCs() {
  cancel::Token token;
  const InterruptRoute route(token);
  ::kill(::getpid(), SIGINT);
  if (!within5Seconds([&] { return token.requested(); })) fail("the token was not asked");
  std::fputs("asked\n", stderr);
  std::fflush(stderr);
  ::kill(::getpid(), SIGINT);
  within5Seconds([] { return false; });
  fail("still running after the second Ctrl-C");
}

TEST(InterruptRoute, TheFirstCtrlCAsksTheTokenAndAfterTheRouteCtrlCActsAsBefore) {
  EXPECT_EXIT(ctrlCDuringAndAfterARoute(false), ::testing::KilledBySignal(SIGINT), "route ended");
  // A program started with Ctrl-C ignored still hears it during a route, and ignores it after.
  EXPECT_EXIT(ctrlCDuringAndAfterARoute(true), ::testing::ExitedWithCode(0), "route ended");
}

TEST(InterruptRoute, TheSecondCtrlCEndsTheProgram) {
  EXPECT_EXIT(twoCtrlCs(), ::testing::KilledBySignal(SIGINT), "asked");
}

}  // namespace
}  // namespace kestrune::shell
