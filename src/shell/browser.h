#pragma once
// Opens the page address in a browser window.
#include <string>
#include <vector>

namespace kestrune::shell {

// Starts `command` (a program looked up on PATH, with any arguments of its own) with the address
// as its last argument, without a shell, and reaps it in the background. An empty command means the system's default:
// xdg-open on Linux, the default browser on Windows. Returns false when it could not be started.
bool openInBrowser(const std::string& command, const std::string& address);

// The words of a browser command as typed: split at blanks, with '...' or "..." holding blanks
// (backslashes are kept, as Windows paths have them); a command that names an existing file is
// that one word. The address follows the words as the last argument.
std::vector<std::string> browserCommandWords(const std::string& command);

}  // namespace kestrune::shell
