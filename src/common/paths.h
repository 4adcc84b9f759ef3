#pragma once
// File names as UTF-8 text, and the file calls whose system interface differs between platforms.
// Every path the program takes from a user, a setting or a record is UTF-8; these functions are
// the one place where it becomes a system path (bytes on Linux, UTF-16 on Windows), so that
// names in any script work on both.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::paths {

// The system path of UTF-8 text. Never throws: ill-formed UTF-8 is kept as bytes on Linux and
// becomes U+FFFD on Windows.
std::filesystem::path fromUtf8(std::string_view text);
// The UTF-8 text of a system path.
std::string toUtf8(const std::filesystem::path& path);

// The folder that holds the running executable (not taken from argv[0]); the current folder
// when the system cannot tell.
std::filesystem::path executableDirectory();

// The value of an environment variable, as UTF-8; nullopt when unset.
std::optional<std::string> environment(const char* name);

// Whether a directory entry of that name exists; a dangling link counts.
// Throws kestrune::Error (kind OSError) when the system cannot tell.
bool entryExists(const std::filesystem::path& path);

// Creates the file only when no entry of that name exists, and writes `bytes` into it; on a write
// failure the partial file is removed. Returns false when the name is taken.
// Throws kestrune::Error (kind OSError) on any other failure; its message names the path, and
// says when the name is too long for the system.
bool createNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kestrune::paths
