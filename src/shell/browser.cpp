/*
 * Spawns the command with the address as one argument, then waits for it on a detached thread.
 */
#include "shell/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrune::shell {

bool openInBrowser(const std::string& command, const std::string& address) {
  if (command.empty()) return false;
  std::vector<char*> argv{const_cast<char*>(command.c_str()), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  std::thread([pid] {
    int status = 0;
    // Retried when a signal interrupts it, since an unreaped child would stay a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace kestrune::shell
