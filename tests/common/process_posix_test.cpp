// Starting programs on POSIX systems.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

namespace kestrune::process {
namespace {

// The command line blocks SIGINT in the thread that runs a conversion (a thread of its own waits
// for Ctrl-C); a program started from there must not inherit that, or Ctrl-C could not end it.
TEST(Process, AStartedProgramBlocksNoSignalWhateverTheStartingThreadBlocks) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  const Outcome outcome = run("sh", {"-c", "exec grep SigBlk /proc/self/status"});
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace kestrune::process
