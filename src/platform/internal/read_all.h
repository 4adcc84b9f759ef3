#pragma once
// The parts of paths::readRegularFile and readRegularFileInPieces that both platforms share:
// reading an open file to its end. Each platform opens and checks the file (readOpenFile).
#include "platform/paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

namespace kestrune::paths::detail {

// Gives up to `size` bytes into `to`: their number, 0 at the end, or -1 with `ec` set.
using ReadSome = std::function<long long(char* to, std::size_t size, std::error_code& ec)>;

// Reads until `readSome` ends, into the destination that `resize` sizes, from a first size of
// `expected` bytes (the file's size when it was opened; a file that grows is read on). Refused
// as tooLarge once past `limit`.
// Reads the open file from a first size of `expected` bytes (its size when it was opened).
using OpenFileReader = std::function<FileRead(std::uintmax_t expected, const ReadSome& readSome)>;

// Opens `path` and checks it as readRegularFile says (a regular file, not past `limit`, no link
// unless `followLinks`), then lets `read` read it; the refusal when it is not such a file.
FileRead readOpenFile(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                      const OpenFileReader& read);

FileRead readAll(std::uintmax_t expected, std::uintmax_t limit, const std::function<char*(std::size_t)>& resize,
                 const ReadSome& readSome);

// Reads until `readSome` ends, in pieces of at most `pieceSize` bytes handed to `piece` (see
// readRegularFileInPieces); refused as tooLarge once past `limit`.
FileRead readPieces(std::uintmax_t expected, std::uintmax_t limit, std::size_t pieceSize, const PieceSink& piece,
                    const ReadSome& readSome);

}  // namespace kestrune::paths::detail
