/*
 * Wraps Linux file calls so that callers can tell a taken name from a failure, and turns failures
 * into Japanese messages for the user. New files are created exclusively, flushed to disk and
 * removed again if writing fails. A move that must not replace anything tries an atomic rename
 * first and falls back to weaker means only where the file system lacks it. Reading opens the path
 * once, judges the open descriptor, and hands the caller's reader a function that reads from that
 * same descriptor.
 */
#include "platform/paths.h"

#include "common/error.h"
#include "read_all.h"
#include "text/unicode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::paths {
namespace {

// The longest name of one folder entry, in bytes (every file system Linux writes to).
constexpr size_t kLongestName = 255;

// errno values belong to the generic category, which is also one that errorText looks up.
std::error_code systemError(int err) { return {err, std::generic_category()}; }

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
  // The system gives ENAMETOOLONG both for one long name and for a long whole path. The length of
  // the last name decides: 256 bytes blames the file name, 20 bytes blames the folder's path.
  if (err == ENAMETOOLONG) {
    const std::string name = path.filename().string();
    if (name.size() > kLongestName)
      throw Error(ErrorKind::file, "ファイル名が長すぎて作れません (" + std::to_string(name.size()) +
                                       " バイト): " + unicode::shortened(name));
    const std::string folder = path.parent_path().string();
    throw Error(ErrorKind::file, "フォルダーのパスが長すぎて使えません (" + std::to_string(folder.size()) +
                                     " バイト)。短いパスのフォルダーを指定してください: " + unicode::shortened(folder));
  }
  throw Error(ErrorKind::file,
              "ファイルを作成できません: " + unicode::shortened(path.string()) + ": " + errorText(systemError(err)));
}

[[noreturn]] void failMove(int err, const std::filesystem::path& from, const std::filesystem::path& to) {
  // An overlong target gets the same advice on names and folders as a failed creation.
  if (err == ENAMETOOLONG) fail(err, to);
  throw Error(ErrorKind::file, "ファイルを " + unicode::shortened(to.string()) + " に置けません: " +
                                   unicode::shortened(from.string()) + ": " + errorText(systemError(err)));
}

// Makes a rename in the folder of `path` durable; a folder that cannot be flushed is left so.
void syncFolder(const std::filesystem::path& path) {
  // A bare name such as "a.txt" has no parent path; its folder is the current one.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes all of `bytes` to `fd`; 0, or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take only part of the data, so the next round starts behind what was taken.
    done += static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

std::filesystem::path fromUtf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string toUtf8(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc the current folder stands in for the program's own.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::optional<std::string> environment(const char* name) {
  // A variable that is set but empty gives an empty string, not nullopt.
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

bool entryExists(const std::filesystem::path& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
  // taken.
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  fail(errno, path);
}

// There are three outcomes: true when the file is written; false with ec clear when the name is
// taken; false with ec set when something failed. The overload without ec relies on this
// difference.
bool createNewFile(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec,
                   bool ownerOnly) noexcept {
  ec.clear();
  // O_EXCL makes checking and creating one step, so an existing file is never opened. The umask
  // still narrows 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) {
    if (errno != EEXIST) ec = systemError(errno);
    return false;
  }
  int err = writeAll(fd, bytes);
  // EINVAL and EROFS say that this file cannot be flushed, not that data was lost, so they are
  // passed over.
  if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  // On Linux the descriptor is gone even when close reports EINTR, so that is no failure and close
  // is not repeated.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  // The half-written file is this call's own, thanks to O_EXCL, so it can be removed and the name
  // becomes free again.
  if (err != 0) {
    ::unlink(path.c_str());
    ec = systemError(err);
    return false;
  }
  return true;
}

void failCreate(const std::error_code& ec, const std::filesystem::path& shown) {
  // A new file cannot itself be missing, so ENOENT here points to its folder.
  if (ec.value() == ENOENT)
    throw Error(ErrorKind::file, "ファイルを作成できません: " + unicode::shortened(shown.string()) +
                                     ": 書き込み先のフォルダーがありません。あるフォルダーを指定してください");
  fail(ec.value(), shown);
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // RENAME_NOREPLACE lets the kernel check and take the name in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    syncFolder(to);
    return true;
  }
  if (errno == EEXIST) return false;
  // These three codes mean that the kernel or file system does not know the flag; any other is a
  // real failure of the move.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) failMove(errno, from, to);
  // A file system without that rename: a second name made only when it is free, then the first
  // one dropped.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    syncFolder(to);
    return true;
  }
  if (errno == EEXIST) return false;
  // These codes are taken as a file system without hard links, which leads to the last way below.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) failMove(errno, from, to);
  // Nor links (FAT, some network shares): the name is checked, then taken. Only another program
  // writing that very name in the moment between could be replaced.
  if (entryExists(to)) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) failMove(errno, from, to);
  syncFolder(to);
  return true;
}

void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  ec.clear();
  // rename swaps the target in one step, so the name never stands empty in between.
  if (::rename(from.c_str(), to.c_str()) != 0) ec = systemError(errno);
}

// The result is ignored, so removing a file that is already gone does no harm.
void removeFile(const std::filesystem::path& path) noexcept { ::unlink(path.c_str()); }

std::string errorText(const std::error_code& ec) {
  // The values are errno numbers only in these categories; in another one the same number could
  // mean something else.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    switch (ec.value()) {
      case ENOSPC: return "ディスクがいっぱいです。空きを作ってからやり直してください";
      case EDQUOT: return "ディスクの使用量の上限に達しています。空きを作ってからやり直してください";
      case EACCES:
      case EPERM: return "アクセスが許可されていません";
      case EROFS: return "読み取り専用のディスクです";
      case ENOENT: return "ファイルまたはフォルダーがありません";
      case ENOTDIR: return "パスの途中にフォルダーでないものがあります";
      case EIO: return "ディスクの読み書きに失敗しました (入出力エラー)";
      case EFBIG: return "ファイルが大きすぎます";
      case ENAMETOOLONG: return "名前が長すぎます";
      case ELOOP: return "シンボリックリンクをたどれません";
      default: break;
    }
  }
  return ec.message();
}

FileRead detail::readOpenFile(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                              const OpenFileReader& read) {
  FileRead result;
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT) {
      result.status = FileRead::Status::missing;
    } else if (errno == ELOOP && !followLinks) {
      // O_NOFOLLOW reports a link at the end of the path as ELOOP. When links are followed, the
      // same code means too many links in a row and is a failure.
      result.status = FileRead::Status::link;
    } else {
      result.status = FileRead::Status::failed;
      result.error = systemError(errno);
    }
    return result;
  }
  // Closes the descriptor on every way out, also when the reader throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  // Asking the descriptor instead of the path makes sure the entry judged here is the one read
  // below.
  if (::fstat(fd, &st) != 0) {
    result.status = FileRead::Status::failed;
    result.error = systemError(errno);
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.status = FileRead::Status::directory;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = FileRead::Status::notRegular;
    return result;
  }
  result.size = static_cast<std::uintmax_t>(st.st_size);
  // A file of exactly limit bytes is still read.
  if (result.size > limit) {
    result.status = FileRead::Status::tooLarge;
    return result;
  }
  // The function passed on returns the bytes read, 0 at the end of the file, or -1 with ec set. It
  // works only during this call, since the descriptor is closed on return.
  return read(result.size, [fd](char* to, std::size_t size, std::error_code& ec) {
    for (;;) {
      const ssize_t n = ::read(fd, to, size);
      if (n >= 0) return static_cast<long long>(n);
      if (errno != EINTR) {
        ec = systemError(errno);
        return -1LL;
      }
    }
  });
}

}  // namespace kestrune::paths
