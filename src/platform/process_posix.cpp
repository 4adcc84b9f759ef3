#include "platform/process.h"

#include "common/error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrune::process {
namespace {

struct Actions {
  posix_spawn_file_actions_t a;
  Actions() { posix_spawn_file_actions_init(&a); }
  ~Actions() { posix_spawn_file_actions_destroy(&a); }
};

void closeRest(Actions& actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // A descriptor without close-on-exec (a server socket, say) must not reach the other program.
  posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);
#else
  (void)actions;
#endif
}

// A started program begins with no signal blocked, whatever the starting thread blocks (a thread
// that waits for Ctrl-C itself blocks SIGINT, and the program would otherwise inherit that).
struct Attributes {
  posix_spawnattr_t a;
  Attributes() {
    posix_spawnattr_init(&a);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&a, &none);
    posix_spawnattr_setflags(&a, POSIX_SPAWN_SETSIGMASK);
  }
  ~Attributes() { posix_spawnattr_destroy(&a); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, Actions& actions) {
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Attributes attributes;
  int rc = posix_spawnp(&pid, program.c_str(), &actions.a, &attributes.a, argv.data(), environ);
  if (rc != 0) throw Error(ErrorKind::internal, program + " を起動できません: " + std::strerror(rc));
  return pid;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for the program to end and gives its wait status.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The wait status when the program has ended, without waiting.
std::optional<int> tryReap(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  return std::nullopt;
}

}  // namespace

struct Child::System {
  pid_t pid = -1;
  int out = -1, err = -1;
  bool reaped = false;
  int status = 0;
};

Child::Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
    : system_(new System) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw Error(ErrorKind::internal, std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw Error(ErrorKind::internal, std::string("pipe: ") + std::strerror(e));
  }
  Actions actions;
  posix_spawn_file_actions_addopen(&actions.a, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.a, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions.a, errPipe[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions.a, folder.c_str());
  closeRest(actions);
  try {
    system_->pid = spawn(program, arguments, actions);
  } catch (...) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    throw;
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  system_->out = outPipe[0];
  system_->err = errPipe[0];
}

Child::~Child() {
  kill();
  if (system_->out >= 0) ::close(system_->out);
  if (system_->err >= 0) ::close(system_->err);
}

bool Child::readSome(std::chrono::milliseconds timeout) {
  pollfd p[2];
  std::string* into[2];
  nfds_t n = 0;
  for (auto [fd, text] : {std::pair{&system_->out, &out_}, std::pair{&system_->err, &err_}}) {
    if (*fd < 0) continue;
    p[n] = {*fd, POLLIN, 0};
    into[n++] = text;
  }
  if (n == 0) return false;
  if (::poll(p, n, static_cast<int>(timeout.count())) <= 0) return true;
  for (nfds_t i = 0; i < n; ++i) {
    if (!p[i].revents) continue;
    char buf[4096];
    ssize_t got = ::read(p[i].fd, buf, sizeof buf);
    if (got > 0) {
      into[i]->append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      int* fd = into[i] == &out_ ? &system_->out : &system_->err;
      ::close(*fd);
      *fd = -1;
    }
  }
  return system_->out >= 0 || system_->err >= 0;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!system_->reaped) {
      if (const auto status = tryReap(system_->pid)) {
        system_->status = *status;
        system_->reaped = true;
      }
    }
    if (system_->reaped) {
      // What the program wrote before it ended (a child of its own may hold the pipes open longer).
      readUntil([this] { return system_->out < 0 && system_->err < 0; }, std::chrono::seconds(1));
      return exitCodeOf(system_->status);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!readSome(std::min(left, std::chrono::milliseconds(20))))
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
  }
}

void Child::kill() {
  if (system_->reaped) return;
  ::kill(system_->pid, SIGKILL);
  system_->status = reap(system_->pid);
  system_->reaped = true;
}

long long Child::id() const { return system_->pid; }

std::optional<int> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds grace) {
  Actions actions;
  posix_spawn_file_actions_addopen(&actions.a, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  closeRest(actions);
  pid_t pid = spawn(program, arguments, actions);
  const auto end = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < end) {
    if (const auto status = tryReap(pid)) return exitCodeOf(*status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread([pid] { reap(pid); }).detach();
  return std::nullopt;
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kestrune::process
