/*
 * Opens the address with the given command, or else in an app window of a browser found on PATH,
 * falling back to xdg-open.
 */
#include "platform/browser.h"

#include "platform/process.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace kestrune::shell {
namespace {

// The first of the browsers with an app mode found on PATH.
std::optional<std::string> appModeBrowser() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  // The order of names outranks the order of folders: a later name is tried only once the earlier
  // ones are missing from all of PATH.
  for (const char* name : {"microsoft-edge", "google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      // An empty PATH entry conventionally means the current folder, which is not searched here.
      if (folder.empty()) continue;
      const auto candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  return std::nullopt;
}

bool start(const std::string& program, const std::string& argument) {
  try {
    process::startDetached(program, {argument});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool openInBrowser(const std::string& command, const std::string& address, bool appWindow) {
  // A given command is final: if it fails, no other browser is tried.
  if (!command.empty()) return startBrowserCommand(command, address);
  if (appWindow)
    if (auto browser = appModeBrowser(); browser && start(*browser, "--app=" + pageTarget(address))) return true;
  return start("xdg-open", address);
}

}  // namespace kestrune::shell
