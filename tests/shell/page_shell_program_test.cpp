// The program as users start it (`kestrune` with no command): it serves the page, ends with exit
// code 0 when the page closes, survives a reload, and says so when its port is taken.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "page_shell_http.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

class Program {
 public:
  explicit Program(int port) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string binary = KESTRUNE_BINARY_DIR "/kestrune";
    const std::string portText = std::to_string(port);
    std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("--no-browser"),
                            const_cast<char*>("--port"), const_cast<char*>(portText.c_str()), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Reads the program's output until it holds `text`.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    output_ += pagetest::readUntil(out_, [&](const std::string& got) {
      return (output_ + got).find(text) != std::string::npos;
    }, timeout);
    return output_.find(text) != std::string::npos;
  }

  // The exit status once the program has ended within `timeout`, or -1 while it still runs.
  int waitForExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        output_ += pagetest::readUntil(out_, [](const std::string&) { return false; }, 1s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(20ms);
    }
  }

  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

TEST(PageShellProgram, ClosingThePageEndsTheProgramWithExitCodeZero) {
  const int port = pagetest::freePort();
  Program program(port);
  ASSERT_TRUE(program.waitForOutput("http://127.0.0.1:" + std::to_string(port) + "/main.html"))
      << program.output();
  auto page = pagetest::request(port, "GET", "/main.html", pagetest::hostHeader(port));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("main.js"), std::string::npos);

  int events = pagetest::openEvents(port);
  ASSERT_GE(events, 0);
  EXPECT_EQ(program.waitForExit(1500ms), -1) << "ended while the page was open";
  close(events);
  EXPECT_EQ(program.waitForExit(20s), 0) << program.output();
  // The close callback's positional and keyword arguments, one line each.
  EXPECT_NE(program.output().find("('main.html', [])\n{}\n"), std::string::npos) << program.output();
}

TEST(PageShellProgram, AReloadDoesNotEndTheProgram) {
  const int port = pagetest::freePort();
  Program program(port);
  ASSERT_TRUE(program.waitForOutput("/main.html")) << program.output();
  int events = pagetest::openEvents(port);
  ASSERT_GE(events, 0);
  close(events);
  std::this_thread::sleep_for(300ms);  // a reload: the old stream is gone, the new one comes
  int reloaded = pagetest::openEvents(port);
  ASSERT_GE(reloaded, 0);
  EXPECT_EQ(program.waitForExit(6s), -1) << program.output();
  EXPECT_EQ(pagetest::request(port, "GET", "/main.html", pagetest::hostHeader(port)).status, 200);
  close(reloaded);
  EXPECT_EQ(program.waitForExit(20s), 0) << program.output();
}

// A failure must not look like success: the printed lines stay, the exit code is 1, and the
// message tells how to choose another port.
TEST(PageShellProgram, APortInUseEndsWithExitCodeOneAndTheReason) {
  int blocker = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);

  Program program(port);
  EXPECT_EQ(program.waitForExit(10s), 1) << program.output();
  const auto& out = program.output();
  auto closed = out.find("window closed\n");
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_NE(out.find("in use", closed), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string(port), closed), std::string::npos) << out;
  EXPECT_NE(out.find("--port", closed), std::string::npos) << out;
  close(blocker);
}

}  // namespace
