#include "shell/browser.h"

#include <fmt/format.h>

namespace kestrune::shell {

std::string pageTarget(const std::string& address) {
  if (address.find("://") != std::string::npos) return address;
  std::string path = address;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string out = path.front() == '/' ? "file://" : "file:///";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
    out += plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace kestrune::shell
