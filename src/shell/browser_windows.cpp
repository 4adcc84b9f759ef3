/*
 * An empty command goes through shellOpen, any other through a detached process.
 */
#include "shell/browser.h"

#include "common/process.h"
#include "shell/shell_execute.h"

namespace kestrune::shell {

bool openInBrowser(const std::string& command, const std::string& address) {
  // A falsy result from shellOpen counts as success.
  if (command.empty()) return !shellOpen(address);  // the default browser
  try {
    process::startDetached(command, {address});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrune::shell
