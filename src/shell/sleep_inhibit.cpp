/*
 * Sets and clears a continuous request that belongs to the calling thread, so both calls must come
 * from the same one.
 */
#include "shell/sleep_inhibit.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::shell::winSleep {

void disallow() {
#ifdef _WIN32
  SetThreadExecutionState(kSystemRequired | kContinuous);
#endif
}

void allow() {
#ifdef _WIN32
  SetThreadExecutionState(kContinuous);
#endif
}

}  // namespace kestrune::shell::winSleep
