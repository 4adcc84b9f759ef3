// The user's folders on Windows: the roaming application-data folder and the known folder
// Documents.
#include "platform/user_folders.h"

#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace kestrune::shell {
namespace {

std::filesystem::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path out;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = std::filesystem::path(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::filesystem::path userSettingsFile() {
  // %APPDATA% first, so that a test (or the user) can move it.
  std::filesystem::path base;
  if (auto appData = paths::environment("APPDATA"); appData && !appData->empty())
    base = paths::fromUtf8(*appData);
  else
    base = knownFolder(FOLDERID_RoamingAppData);
  return base.empty() ? base : base / L"Kestrune" / L"settings.json";
}

std::filesystem::path userDocumentsFolder() { return knownFolder(FOLDERID_Documents); }

}  // namespace kestrune::shell
