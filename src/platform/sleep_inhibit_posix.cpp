#include "platform/sleep_inhibit.h"

namespace kestrune::shell::winSleep {

// Linux keeps no such request for a program: nothing to ask for or end.
void disallow() {}

void allow() {}

}  // namespace kestrune::shell::winSleep
