#pragma once
// The user's own folders that the program uses when nothing else names one: where the settings
// file lives and where written files go when the program's folder is not the place for them.
#include <filesystem>

namespace kestrune::shell {

// The settings file in the user's settings folder: %APPDATA%\Kestrune\settings.json on Windows,
// $XDG_CONFIG_HOME/kestrune/settings.json (default ~/.config) elsewhere. Empty when neither the
// variable nor the home folder is known.
std::filesystem::path userSettingsFile();

// The user's documents folder (Windows: the known folder Documents; elsewhere XDG_DOCUMENTS_DIR
// from the environment or user-dirs.dirs, else ~/Documents when it exists, else the home folder).
// Empty when none is known.
std::filesystem::path userDocumentsFolder();

}  // namespace kestrune::shell
