#include "shell/browser.h"

#include "common/process.h"
#include "shell/shell_execute.h"

namespace kestrune::shell {

bool openInBrowser(const std::string& command, const std::string& address) {
  if (command.empty()) return !shellOpen(address);  // the default browser
  try {
    std::vector<std::string> words = browserCommandWords(command);
    if (words.empty()) return false;
    const std::string program = words.front();
    words.erase(words.begin());
    words.push_back(address);
    process::startDetached(program, words);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrune::shell
