/*
 * Turns a page address or local path into what an app window is given, and starts a typed browser
 * command, reporting failure as false instead of throwing.
 */
#include "platform/browser.h"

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

bool startBrowserCommand(const std::string& command, const std::string& address) {
  try {
    std::vector<std::string> words = browserCommandWords(command);
    if (words.empty()) return false;
    const std::string program = words.front();
    // The program goes to startDetached separately, so only its arguments stay in words.
    words.erase(words.begin());
    words.push_back(address);
    process::startDetached(program, words);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrune::shell
