#include "shell/open_file.h"

#include "common/error.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kestrune::shell {
namespace {

std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}
FileOpener& opener() {
  static FileOpener f;
  return f;
}

// How long the opener's own end is awaited.
constexpr std::chrono::milliseconds kOpenerGrace{3000};

}  // namespace

#ifdef _WIN32
void openFile(const std::string& path) {
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (r <= 32) throw Error(kind::os, "ファイルを開けません: " + path);
}
#else
void openFile(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The application may outlive this program: it must not keep the page server's socket open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw Error(kind::os, "ファイルを開けません (xdg-open を起動できません: " + std::string(std::strerror(rc)) + "): " + path);
  // An opener that fails (no application for the extension: exit code 3) ends at once; one that
  // hands the file to an application may also stay until that application closes. So its end is
  // awaited only briefly, and a background thread collects the status of one still running.
  auto status = std::make_shared<std::pair<std::mutex, std::optional<int>>>();
  auto done = std::make_shared<std::condition_variable>();
  std::thread([pid, status, done] {
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard l(status->first);
      status->second = r < 0 ? 0 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    }
    done->notify_all();
  }).detach();
  std::unique_lock l(status->first);
  done->wait_for(l, kOpenerGrace, [&] { return status->second.has_value(); });
  if (status->second && *status->second != 0)
    throw Error(kind::os, "ファイルを開けませんでした (xdg-open の終了コード " + std::to_string(*status->second) +
                              "。この種類のファイルを開くアプリケーションが決まっていない可能性があります): " + path);
}
#endif

void setFileOpener(FileOpener f) {
  std::lock_guard l(openerMutex());
  opener() = std::move(f);
}

void openWithOpener(const std::string& path) {
  FileOpener f;
  {
    std::lock_guard l(openerMutex());
    f = opener();
  }
  if (f)
    f(path);
  else
    openFile(path);
}

}  // namespace kestrune::shell
