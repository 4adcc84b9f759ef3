#pragma once
// What the page server keeps from other users: its token's random bytes, and the per-user folder
// where the running program leaves its address and the page that forwards the browser to it.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kestrune::shell {

// Fills `buffer` from the system's cryptographic random source; throws kestrune::Error (kind
// internal) when it cannot.
void systemRandomBytes(unsigned char* buffer, std::size_t size);

// The user's own folder for the running program's files, created when missing and made private
// (POSIX: mode 0700, owned by the user; a folder of another owner is refused): Linux
// $XDG_RUNTIME_DIR/kestrune, else $XDG_CACHE_HOME/kestrune/run, else ~/.cache/kestrune/run;
// Windows %LOCALAPPDATA%\Kestrune\run. Throws kestrune::Error (kind internal) when there is none,
// kind file when it cannot be made or is not the user's own.
std::filesystem::path privateRuntimeFolder();

// Writes `text` to `file` (in that folder) readable and writable by the user only (POSIX: mode
// 0600), replacing it whole. Throws kestrune::Error (kind file).
void writePrivateFile(const std::filesystem::path& file, std::string_view text);

}  // namespace kestrune::shell
