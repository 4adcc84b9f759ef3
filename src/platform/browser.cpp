#include "platform/browser.h"

#include "browser_platform.h"
#include "platform/process.h"

#include <fmt/format.h>

namespace kestrune::shell {

std::string pageTarget(const std::string& address) {
  if (address.find("://") != std::string::npos) return address;
  std::string path = address;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string out = path.front() == '/' ? "file://" : "file:///";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
    out += plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  }
  return out;
}

namespace detail {

bool startProgram(const std::string& program, const std::vector<std::string>& arguments) {
  try {
    process::startDetached(program, arguments);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace detail

bool startBrowserCommand(const std::string& command, const std::string& address) {
  std::vector<std::string> words;
  try {
    words = browserCommandWords(command);
  } catch (const std::exception&) {
    return false;
  }
  if (words.empty()) return false;
  const std::string program = words.front();
  words.erase(words.begin());
  words.push_back(address);
  return detail::startProgram(program, words);
}

bool openInBrowser(const std::string& command, const std::string& address, bool appWindow) {
  if (!command.empty()) return startBrowserCommand(command, address);
  if (appWindow)
    for (const std::string& browser : detail::appModeBrowsers())
      if (detail::startProgram(browser, {"--app=" + pageTarget(address)})) return true;
  return detail::openInDefaultBrowser(address);
}

}  // namespace kestrune::shell
