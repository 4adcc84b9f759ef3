// The page server's private files and random bytes on POSIX systems.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error.h"
#include "platform/page_private.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kestrune::shell {
namespace {

// The error number comes in as an argument because cleanup before this call, such as an unlink,
// may change errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw Error(ErrorKind::file, what + " " + paths::toUtf8(path) + ": " + std::strerror(error));
}

// An absolute folder named by the environment variable, or nothing.
const char* absoluteFolder(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value counts as unset, so the caller moves on to its next choice.
  return value && *value == '/' ? value : nullptr;
}

}  // namespace

void systemRandomBytes(unsigned char* buffer, std::size_t size) {
  // getrandom may deliver fewer bytes than asked, so the loop goes on until the buffer is full.
  while (size > 0) {
    const ssize_t n = ::getrandom(buffer, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(ErrorKind::internal, std::string("no random bytes from the system: ") + std::strerror(errno));
    }
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
}

fs::path privateRuntimeFolder() {
  fs::path folder;
  if (const char* runtime = absoluteFolder("XDG_RUNTIME_DIR"))
    folder = paths::fromUtf8(runtime) / "kestrune";
  else if (const char* cache = absoluteFolder("XDG_CACHE_HOME"))
    folder = paths::fromUtf8(cache) / "kestrune" / "run";
  else if (const char* home = absoluteFolder("HOME"))
    folder = paths::fromUtf8(home) / ".cache" / "kestrune" / "run";
  else
    throw Error(ErrorKind::internal,
                "no folder of the user's own: neither XDG_RUNTIME_DIR, XDG_CACHE_HOME nor HOME is set");
  std::error_code ec;
  // The error is dropped here: if the parent folder is missing, the mkdir below fails and reports
  // it.
  fs::create_directories(folder.parent_path(), ec);
  // A folder that already exists is accepted here and has to pass the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create the folder", folder, errno);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &st) != 0) fail("cannot read the folder", folder, errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    throw Error(ErrorKind::file, "the folder " + paths::toUtf8(folder) + " is not a folder of this user's own");
  // The mask 077 covers group and others: mode 0755 leaves 055 and is tightened, 0700 leaves 0 and
  // stays.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) fail("cannot make private", folder, errno);
  return folder;
}

void writePrivateFile(const fs::path& file, std::string_view text) {
  // The text goes to a neighbour in the same folder first, so the final rename stays on one file
  // system and readers find either the old file or the whole new one.
  const fs::path part = file.string() + ".part-" + std::to_string(::getpid());
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot create", part, errno);
  std::size_t written = 0;
  // The umask can only take bits away from the mode given to open; fchmod sets exactly 0600.
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  while (error == 0 && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  // close can still report a failed write, but the first error is the one kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(part.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(part.c_str());
    fail("cannot write", file, error);
  }
}

}  // namespace kestrune::shell
