#pragma once
// Keeps the machine awake while the program runs (Windows); elsewhere it does nothing.
// Failures are ignored without a message.

namespace kestrune::shell::winSleep {

// The execution-state flags (ES_SYSTEM_REQUIRED, ES_CONTINUOUS).
inline constexpr unsigned long kSystemRequired = 0x00000001;
inline constexpr unsigned long kContinuous = 0x80000000;

// Asks the system to stay awake until allow() (ES_SYSTEM_REQUIRED | ES_CONTINUOUS).
void disallow();
// Ends that request (ES_CONTINUOUS alone).
void allow();

}  // namespace kestrune::shell::winSleep
