// The user's folders after the XDG base-directory and user-directory rules.
#include "platform/atomic_file.h"
#include "platform/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace kestrune::shell {
namespace {

std::filesystem::path home() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return files::fromUtf8(h);
  return {};
}

// A relative XDG value is to be ignored.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
  if (const char* v = std::getenv(name); v && *v == '/') return files::fromUtf8(v);
  return std::nullopt;
}

std::filesystem::path configHome() {
  if (auto xdg = absoluteVariable("XDG_CONFIG_HOME")) return *xdg;
  const auto h = home();
  return h.empty() ? h : h / ".config";
}

// XDG_DOCUMENTS_DIR="$HOME/Dokumente" in user-dirs.dirs: a quoted path, absolute or from $HOME.
std::optional<std::filesystem::path> documentsFromUserDirs() {
  const auto config = configHome();
  if (config.empty()) return std::nullopt;
  std::ifstream in(config / "user-dirs.dirs");
  const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      const auto h = home();
      if (h.empty()) return std::nullopt;
      return files::fromUtf8(files::toUtf8(h) + value.substr(5));
    }
    if (!value.empty() && value.front() == '/') return files::fromUtf8(value);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path userSettingsFile() {
  const auto config = configHome();
  return config.empty() ? config : config / "kestrune" / "settings.json";
}

std::filesystem::path userDocumentsFolder() {
  if (auto v = absoluteVariable("XDG_DOCUMENTS_DIR")) return *v;
  if (auto d = documentsFromUserDirs()) return *d;
  auto h = home();
  if (h.empty()) return h;
  std::error_code ec;
  if (std::filesystem::is_directory(h / "Documents", ec)) return h / "Documents";
  return h;
}

}  // namespace kestrune::shell
