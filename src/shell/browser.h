#pragma once
// Opens the page address in a browser window.
#include <string>

namespace kestrune::shell {

// Starts `command` (a program looked up on PATH) with the address as its one argument, without a
// shell, and reaps it in the background. An empty command means the system's default: xdg-open on
// Linux, the default browser on Windows. Returns false when it could not be started.
bool openInBrowser(const std::string& command, const std::string& address);

}  // namespace kestrune::shell
