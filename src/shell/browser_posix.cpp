/*
 * Passes the address to the given command or xdg-open, turning a failed start's exception into
 * false.
 */
#include "shell/browser.h"

#include "common/process.h"

namespace kestrune::shell {

bool openInBrowser(const std::string& command, const std::string& address) {
  try {
    process::startDetached(command.empty() ? "xdg-open" : command, {address});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrune::shell
