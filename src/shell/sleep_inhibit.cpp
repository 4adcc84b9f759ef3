#include "shell/sleep_inhibit.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::shell::winSleep {

void disallow() {
#ifdef _WIN32
  SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
#endif
}

void allow() {
#ifdef _WIN32
  SetThreadExecutionState(ES_CONTINUOUS);
#endif
}

}  // namespace kestrune::shell::winSleep
