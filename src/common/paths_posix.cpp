/*
 * Takes path text as plain bytes and works through direct system calls, whose errno values become
 * Error exceptions.
 */
#include "common/paths.h"

#include "common/error.h"
#include "common/unicode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::paths {
namespace {

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
  if (err == ENAMETOOLONG)
    throw Error(ErrorKind::os, "ファイル名が長すぎて作れません (" + std::to_string(path.filename().string().size()) +
                                   " バイト): " + unicode::shortened(path.filename().string()));
  throw Error(ErrorKind::os,
              "ファイルを作成できません: " + unicode::shortened(path.string()) + ": " + std::strerror(err));
}

}  // namespace

std::filesystem::path fromUtf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string toUtf8(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // On failure this gives an empty path and does not throw.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::optional<std::string> environment(const char* name) {
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

bool entryExists(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  // Only ENOENT means absent. Other errors, such as a plain file standing where a folder is
  // needed, throw.
  if (errno == ENOENT) return false;
  fail(errno, path);
}

bool createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes the check and the creation one step, so of two callers racing for a name only one
  // gets it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    fail(errno, path);
  }
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    // A write may take only part: when 4 of 10 bytes go out, the next call starts at offset 4 with
    // 6 left.
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // Closing can report a late write error; an earlier one is kept, being the first cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    throw Error(ErrorKind::os,
                "ファイルを書き込めません: " + unicode::shortened(path.string()) + ": " + std::strerror(err));
  }
  return true;
}

}  // namespace kestrune::paths
