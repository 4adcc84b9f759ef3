#pragma once
// Where written files go: --dir, else the output-folder setting, else the program's folder, unless
// that is a build tree or cannot be written, in which case a Kestrune folder in the user's
// documents folder.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::shell {

struct Settings;

// Whether a file can be created in `dir` (tried with a file created and removed at once).
bool folderIsWritable(const std::filesystem::path& dir);

// Whether `dir` is a CMake build folder (it holds CMakeCache.txt): files written there get lost
// among the build's own and go with it.
bool isBuildTree(const std::filesystem::path& dir);

// The output folder when neither --dir nor the setting names one (UTF-8).
std::string defaultOutputFolder(const std::string& programDir);

// The output folder in force: `dirOption` (--dir), else the setting, else defaultOutputFolder.
std::string chooseOutputFolder(const std::optional<std::string>& dirOption, const Settings& settings,
                               const std::string& programDir);

// Makes sure a folder named by the user (--dir, the setting) can take files: creates it when its
// parent exists. Throws kestrune::Error (kind file) naming `what` and the folder otherwise.
void prepareOutputFolder(const std::string& dir, const std::string& what);

// Creates `dir` when it is missing and its parent is a folder; anything else is left for the
// write into it to report.
void createMissingFolder(const std::string& dir);

// The text added to a failed write into `dir` when the folder itself cannot be written.
std::string unwritableFolderHint(const std::string& dir);

}  // namespace kestrune::shell
