#pragma once
// What each platform's browser file (browser_posix.cpp, browser_windows.cpp) gives openInBrowser.
#include <string>
#include <vector>

namespace kestrune::shell::detail {

// The installed browsers that have an app mode (Edge, Chrome, Chromium), best first.
std::vector<std::string> appModeBrowsers();

// Starts `program` with `arguments`, without a shell, reaped in the background; false when it
// could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments);

// Opens `address` with the system's default browser; false when nothing could be started.
bool openInDefaultBrowser(const std::string& address);

}  // namespace kestrune::shell::detail
