#include "platform/sleep_inhibit.h"

#include <windows.h>

namespace kestrune::shell::winSleep {

static_assert(kSystemRequired == ES_SYSTEM_REQUIRED && kContinuous == ES_CONTINUOUS);

void disallow() { SetThreadExecutionState(kSystemRequired | kContinuous); }

void allow() { SetThreadExecutionState(kContinuous); }

}  // namespace kestrune::shell::winSleep
