#pragma once
// File names as UTF-8 text, and the file calls whose system interface differs between platforms.
// Every path the program takes from a user, a setting or a record is UTF-8; these functions are
// the one place where it becomes a system path (bytes on Linux, UTF-16 on Windows), so that
// names in any script work on both.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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
// Throws kestrune::Error (kind file) when the system cannot tell.
bool entryExists(const std::filesystem::path& path);

// Creates `path` only when no entry of that name exists, writes `bytes` into it and flushes them to
// the disk. Returns false when the name is taken. On a failure the partial file is removed and
// kestrune::Error (kind file) is thrown; its message names the path and says what failed
// (a full disk, a name or a folder path too long for the system, ...).
bool createNewFile(const std::filesystem::path& path, std::string_view bytes);
// The same, with the failure in `ec` instead. With `ownerOnly` the file is readable by its owner
// alone from its creation on (POSIX mode 0600; Windows has no such mode bits).
bool createNewFile(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec,
                   bool ownerOnly = false) noexcept;
// Throws the kestrune::Error of that failure of createNewFile, naming `shown` as the file.
[[noreturn]] void failCreate(const std::error_code& ec, const std::filesystem::path& shown);

// Moves the file `from` to the name `to` unless an entry of that name exists, in one step where
// the file system allows it (no other program can slip a file in between). Returns false when
// `to` is taken; throws kestrune::Error (kind file) on any other failure.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` over `to`, replacing it. Sets `ec` on failure.
void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Removes the file `path` (not the target of a link); failures are ignored.
void removeFile(const std::filesystem::path& path) noexcept;

// A failure of the system as words for a message: Japanese for the common cases (a full disk,
// no permission, a read-only disk, ...), the system's own text otherwise.
std::string errorText(const std::error_code& ec);

// What readRegularFile found.
struct FileRead {
  enum class Status { ok, missing, directory, notRegular, link, tooLarge, failed };
  Status status = Status::ok;
  std::uintmax_t size = 0;  // the file's size (for tooLarge)
  std::error_code error;    // for failed
};

// Reads the whole of the regular file `path`, of at most `limit` bytes, into the destination
// that `resize` sizes (it returns the destination's first byte). Never blocks and never reads
// what is not a regular file: a FIFO, a device or a socket is opened without waiting and
// refused; a folder is refused; with `followLinks` false so is a symbolic link. A file larger
// than `limit` is refused before it is read (and when it grows past it while being read).
FileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                         const std::function<char*(std::size_t)>& resize);

// Takes the next piece of a file and the file's size when it was opened; false stops the reading.
using PieceSink = std::function<bool(std::string_view piece, std::uintmax_t expected)>;

// As readRegularFile, but the content is handed to `piece` as it is read, in pieces of at most
// `pieceSize` bytes, in order, so that it is never held whole. When `piece` stops the reading,
// the result is ok and its size is what was read up to then.
FileRead readRegularFileInPieces(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                                 std::size_t pieceSize, const PieceSink& piece);

}  // namespace kestrune::paths
