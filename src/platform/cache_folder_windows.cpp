// The user's local application-data folder on Windows.
#include "platform/cache_folder.h"

#include <cstdlib>

namespace kestrune::shell {

std::filesystem::path defaultPageCacheFolder() {
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
    return std::filesystem::path(local) / L"Kestrune" / L"pages";
  return {};
}

}  // namespace kestrune::shell
