#pragma once
// Where the site's pages are kept between runs when the settings name no folder.
#include <filesystem>

namespace kestrune::shell {

// Linux: $XDG_CACHE_HOME/kestrune/pages, else ~/.cache/kestrune/pages.
// Windows: %LOCALAPPDATA%\Kestrune\pages.
// Empty when the environment names no such place (the run then keeps no pages).
std::filesystem::path defaultPageCacheFolder();

}  // namespace kestrune::shell
