#pragma once
// Opens the page address in a browser window.
#include <string>

namespace kestrune::shell {

// Starts `command` (a program looked up on PATH) with the address as its one argument, without a
// shell, and reaps it in the background. An empty command means the system's browser: with
// `appWindow`, Microsoft Edge or Google Chrome (Chromium on Linux) where one is installed, in its
// app mode (--app=ADDRESS: a window of its own, without tabs or address bar); else the default
// browser (xdg-open on Linux). Returns false when nothing could be started.
bool openInBrowser(const std::string& command, const std::string& address, bool appWindow = false);

}  // namespace kestrune::shell
