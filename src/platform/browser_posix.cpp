// The browsers of a POSIX system: an app mode's found on PATH, xdg-open for the default one.
#include "browser_platform.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kestrune::shell::detail {

// Each browser with an app mode found on PATH: its first place there.
std::vector<std::string> appModeBrowsers() {
  std::vector<std::string> found;
  const char* path = std::getenv("PATH");
  if (!path) return found;
  for (const char* name : {"microsoft-edge", "google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (folder.empty()) continue;
      const auto candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) {
        found.push_back(candidate.string());
        break;
      }
    }
  }
  return found;
}

bool openInDefaultBrowser(const std::string& address) { return startProgram("xdg-open", {address}); }

}  // namespace kestrune::shell::detail
