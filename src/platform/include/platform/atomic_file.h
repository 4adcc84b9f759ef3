#pragma once
// Files that are either whole or absent, and files read whole within a bound.
//
// Written files: the bytes go to a temporary file beside the target, flushed to the disk, which
// is then moved into place. A crash mid-write leaves at most a temporary file, never a target
// that holds part of the bytes.
//
// Read files: only a regular file is read, and only up to a size bound, so that a device
// (/dev/zero), a FIFO or a huge file named by mistake neither blocks nor fills the memory.
#include "platform/paths.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrune::files {

// A path from UTF-8 text, and back (the Windows build keeps paths as UTF-16).
std::filesystem::path fromUtf8(std::string_view text);
std::string toUtf8(const std::filesystem::path& path);

// Who may read a file written by writeAtomically: as the system's defaults make it, or its owner
// only (POSIX mode 0600 from its creation on; Windows has no such mode bits).
enum class Access { usual, ownerOnly };

// Writes `bytes` to `target` through a temporary file in the same folder ("<name>.tmp-<n>"),
// replacing the target. On failure the target is left as it was, the temporary file is removed,
// and `ec` is set.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
                     Access access = Access::usual);

// Whether a file name is one of writeAtomically's temporary files.
bool isTemporaryName(const std::filesystem::path& name);

// Size bounds of the files the program reads.
constexpr std::uintmax_t kRecordFileLimit = 1ull << 30;    // a TrainData record: 1 GiB
constexpr std::uintmax_t kSettingsFileLimit = 1ull << 20;  // settings and options: 1 MiB

// The whole content of the regular file at the UTF-8 path `path`, of at most `limit` bytes.
// `what` names the file in messages ("記録ファイル"). Throws kestrune::Error (kind file) whose
// message says what is wrong (missing, a folder, not a regular file, too large, unreadable), names
// the path and says what to do.
std::string readFile(const std::string& path, std::uintmax_t limit, std::string_view what);

// As readFile, but the content is handed to `piece` as it is read, in pieces of at most
// `pieceSize` bytes (paths::readRegularFileInPieces), so that it is never held whole.
void readFileInPieces(const std::string& path, std::uintmax_t limit, std::string_view what, std::size_t pieceSize,
                      const paths::PieceSink& piece);

// What a refused read of readFile says before the path: "<what>が大きすぎます (...)".
std::string readProblem(const paths::FileRead& read, std::uintmax_t limit, std::string_view what);

}  // namespace kestrune::files
