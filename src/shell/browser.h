#pragma once
// Opens the page address in a browser window.
#include <string>

namespace kestrune::shell {

// Starts `command` (a program looked up on PATH) with the address as its one argument, without a
// shell, and reaps it in the background. An empty command means the system's browser: with
// `appWindow`, Microsoft Edge or Google Chrome (Chromium on Linux) where one is installed, in its
// app mode (--app=ADDRESS: a window of its own, without tabs or address bar); else the default
// browser (xdg-open on Linux). Returns false when nothing could be started.
// `address` may also be a local file (the page that forwards to the address with its token).
bool openInBrowser(const std::string& command, const std::string& address, bool appWindow = false);

// What an app window is handed for `address`: an address as it is, a local file (a POSIX or a
// Windows path, UTF-8) as a file:// address with every byte but letters, digits and "-._~/:"
// percent-encoded.
std::string pageTarget(const std::string& address);

}  // namespace kestrune::shell
