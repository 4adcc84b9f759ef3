#include "shell/browser.h"

#include "common/process.h"

namespace kestrune::shell {

bool openInBrowser(const std::string& command, const std::string& address) {
  try {
    std::vector<std::string> words = browserCommandWords(command.empty() ? "xdg-open" : command);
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
