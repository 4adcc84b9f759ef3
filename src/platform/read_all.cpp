#include "read_all.h"

#include <cstring>
#include <memory>

namespace kestrune::paths::detail {

FileRead readAll(std::uintmax_t expected, std::uintmax_t limit, const std::function<char*(std::size_t)>& resize,
                 const ReadSome& readSome) {
  FileRead result;
  size_t capacity = static_cast<size_t>(expected), done = 0;
  char* data = resize(capacity);
  for (;;) {
    std::error_code ec;
    if (done == capacity) {
      // The size found may be out of date (a file that grows): what follows is read too.
      char more[1 << 16];
      const long long n = readSome(more, sizeof more, ec);
      if (n < 0) {
        result.status = FileRead::Status::failed;
        result.error = ec;
        return result;
      }
      if (n == 0) break;
      if (done + static_cast<size_t>(n) > limit) {
        result.status = FileRead::Status::tooLarge;
        result.size = done + static_cast<size_t>(n);
        return result;
      }
      capacity = done + static_cast<size_t>(n);
      data = resize(capacity);
      std::memcpy(data + done, more, static_cast<size_t>(n));
      done = capacity;
      continue;
    }
    const long long n = readSome(data + done, capacity - done, ec);
    if (n < 0) {
      result.status = FileRead::Status::failed;
      result.error = ec;
      return result;
    }
    if (n == 0) break;  // shorter than its size said
    done += static_cast<size_t>(n);
  }
  resize(done);
  result.size = done;
  return result;
}

FileRead readPieces(std::uintmax_t expected, std::uintmax_t limit, std::size_t pieceSize, const PieceSink& piece,
                    const ReadSome& readSome) {
  FileRead result;
  const auto buffer = std::make_unique_for_overwrite<char[]>(pieceSize);
  std::uintmax_t done = 0;
  for (;;) {
    std::error_code ec;
    const long long n = readSome(buffer.get(), pieceSize, ec);
    if (n < 0) {
      result.status = FileRead::Status::failed;
      result.error = ec;
      return result;
    }
    if (n == 0) break;
    done += static_cast<std::uintmax_t>(n);
    if (done > limit) {  // a file that grows past the bound while it is read
      result.status = FileRead::Status::tooLarge;
      result.size = done;
      return result;
    }
    if (!piece(std::string_view(buffer.get(), static_cast<std::size_t>(n)), expected)) break;
  }
  result.size = done;
  return result;
}

}  // namespace kestrune::paths::detail

namespace kestrune::paths {

FileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                         const std::function<char*(std::size_t)>& resize) {
  return detail::readOpenFile(path, limit, followLinks, [&](std::uintmax_t expected, const detail::ReadSome& readSome) {
    return detail::readAll(expected, limit, resize, readSome);
  });
}

FileRead readRegularFileInPieces(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                                 std::size_t pieceSize, const PieceSink& piece) {
  return detail::readOpenFile(path, limit, followLinks, [&](std::uintmax_t expected, const detail::ReadSome& readSome) {
    return detail::readPieces(expected, limit, pieceSize, piece, readSome);
  });
}

}  // namespace kestrune::paths
