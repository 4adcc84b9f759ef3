#include "platform/sleep_inhibit.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kestrune::shell {
namespace {

// The system answers each call with the state it replaces: after disallow() the request to stay
// awake holds until allow() ends it.
TEST(SleepInhibit, AsksToStayAwakeUntilAllowed) {
  winSleep::disallow();
  EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_CONTINUOUS), ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
  winSleep::allow();
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

}  // namespace
}  // namespace kestrune::shell
