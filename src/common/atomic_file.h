#pragma once
// Files that are either whole or absent: the bytes go to a temporary file beside the target,
// which is then renamed over it. A crash mid-write leaves at most a temporary file, never a
// target that holds part of the bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrune::files {

// A path from UTF-8 text, and back (the Windows build keeps paths as UTF-16).
std::filesystem::path fromUtf8(std::string_view text);
std::string toUtf8(const std::filesystem::path& path);

// Who may read a file written by writeAtomically: as the system's defaults make it, or its owner
// only (POSIX mode 0600, set before any byte is written; Windows has no such mode bits).
enum class Access { usual, ownerOnly };

// Writes `bytes` to `target` through a temporary file in the same folder ("<name>.tmp-<n>").
// On failure the target is left as it was, the temporary file is removed, and `ec` is set.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
                     Access access = Access::usual);

// The whole content of a file; std::nullopt when it does not exist. `ec` is set when it exists
// but cannot be read.
std::optional<std::string> readWhole(const std::filesystem::path& file, std::error_code& ec);

// Whether a file name is one of writeAtomically's temporary files.
bool isTemporaryName(const std::filesystem::path& name);

}  // namespace kestrune::files
