// The user's cache folder on POSIX systems.
#include "platform/atomic_file.h"
#include "platform/cache_folder.h"

#include <cstdlib>

namespace kestrune::shell {

std::filesystem::path defaultPageCacheFolder() {
  // A relative XDG_CACHE_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return files::fromUtf8(xdg) / "kestrune" / "pages";
  if (const char* home = std::getenv("HOME"); home && *home)
    return files::fromUtf8(home) / ".cache" / "kestrune" / "pages";
  return {};
}

}  // namespace kestrune::shell
