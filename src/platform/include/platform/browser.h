#pragma once
// Opens the page address in a browser window.
#include <string>
#include <vector>

namespace kestrune::shell {

// Starts `command` (a program looked up on PATH, with any arguments of its own) with the address
// as its last argument, without a shell, and reaps it in the background. An empty command means
// the system's browser: with `appWindow`, Microsoft Edge or Google Chrome (Chromium on Linux)
// where one is installed, in its app mode (--app=ADDRESS: a window of its own, without tabs or
// address bar); else the default browser (xdg-open on Linux). `address` may also be a local file
// (the page that forwards to the address with its token). Returns false when nothing could be
// started.
bool openInBrowser(const std::string& command, const std::string& address, bool appWindow = false);

// The words of a browser command as typed: split at blanks, with '...' or "..." holding blanks
// (backslashes are kept, as Windows paths have them); a command that names an existing file is
// that one word. The address follows the words as the last argument.
std::vector<std::string> browserCommandWords(const std::string& command);

// What an app window is handed for `address`: an address as it is, a local file (a POSIX or a
// Windows path, UTF-8) as a file:// address with every byte but letters, digits and "-._~/:"
// percent-encoded.
std::string pageTarget(const std::string& address);

// Starts a command as typed (browserCommandWords) with `address` as its last argument; false
// when it could not be started.
bool startBrowserCommand(const std::string& command, const std::string& address);

}  // namespace kestrune::shell
