// The program as users start it (`kestrune` with no command): it serves the page, ends with exit
// code 0 when the page closes, survives a reload, says so when its port is taken, and a second
// start on its port joins it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "page_program.h"
#include "page_shell_http.h"
#include "platform/process.h"
#include "shell_test_support.h"

using namespace std::chrono_literals;

namespace {

// The program serving the page on `port`, its output read through pipes.
class Program {
 public:
  explicit Program(int port)
      : child_(kestrune::shell::testing::programPath(), {"--no-browser", "--port", std::to_string(port)}) {}

  // The token of the address it printed.
  std::string token() const { return pagetest::printedToken(child_.out()); }

  // Reads the program's output until it holds `text`.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    return child_.readUntil([&] { return output().find(text) != std::string::npos; }, timeout);
  }

  // The exit code once the program has ended within `timeout`, or -1 while it still runs.
  int waitForExit(std::chrono::milliseconds timeout) { return child_.wait(timeout).value_or(-1); }

  std::string output() const { return child_.out() + child_.err(); }
  const std::string& standardOutput() const { return child_.out(); }

 private:
  kestrune::process::Child child_;
};

TEST(PageShellProgram, ClosingThePageEndsTheProgramWithExitCodeZero) {
  const pagetest::PrivateFolders folders;
  const int port = pagetest::freePort();
  Program program(port);
  ASSERT_TRUE(program.waitForOutput("http://127.0.0.1:" + std::to_string(port) + "/main.html")) << program.output();
  // The first lines say, in Japanese, where the page is (with its token) and that closing it ends
  // the program.
  ASSERT_TRUE(program.waitForOutput("終了します")) << program.output();
  const std::string token = program.token();
  ASSERT_EQ(token.size(), 43u) << program.output();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/main.html?token=" + token;
  EXPECT_EQ(program.standardOutput().rfind("Kestrune: " + address + "\nブラウザで " + address + " を", 0), 0u)
      << program.output();
  auto page = pagetest::request(port, "GET", "/main.html", pagetest::hostHeader(port));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("main.js"), std::string::npos);
  // The running program's address waits for a second start in the user's own folder.
  EXPECT_EQ(folders.addressFileText(port), address + "\n");

  int events = pagetest::openEvents(port, token);
  ASSERT_GE(events, 0);
  EXPECT_EQ(program.waitForExit(1500ms), -1) << "ended while the page was open";
  testsupport::closeSocket(events);
  EXPECT_EQ(program.waitForExit(20s), 0) << program.output();
  // The close callback's positional and keyword arguments, one line each.
  EXPECT_NE(program.standardOutput().find("('main.html', [])\n{}\n"), std::string::npos) << program.output();
  EXPECT_EQ(folders.addressFileText(port), "") << "the address outlived the program";
}

TEST(PageShellProgram, AReloadDoesNotEndTheProgram) {
  const pagetest::PrivateFolders folders;
  const int port = pagetest::freePort();
  Program program(port);
  ASSERT_TRUE(program.waitForOutput("終了します")) << program.output();
  int events = pagetest::openEvents(port, program.token());
  ASSERT_GE(events, 0);
  testsupport::closeSocket(events);
  std::this_thread::sleep_for(300ms);  // a reload: the old stream is gone, the new one comes
  int reloaded = pagetest::openEvents(port, program.token());
  ASSERT_GE(reloaded, 0);
  EXPECT_EQ(program.waitForExit(6s), -1) << program.output();
  EXPECT_EQ(pagetest::request(port, "GET", "/main.html", pagetest::hostHeader(port)).status, 200);
  testsupport::closeSocket(reloaded);
  EXPECT_EQ(program.waitForExit(20s), 0) << program.output();
}

// A failure must not look like success: the printed lines stay, the exit code is 1, and the
// message tells how to choose another port. An address file left by a program that has gone does
// not make another program's port look like Kestrune's.
TEST(PageShellProgram, APortInUseEndsWithExitCodeOneAndTheReason) {
  for (const bool staleFile : {false, true}) {
    const pagetest::PrivateFolders folders;
    const int blocker = testsupport::tcpSocket();
    const int port = testsupport::bindLoopback(blocker);
    ASSERT_TRUE(testsupport::listenOn(blocker, 1));
    if (staleFile) folders.writeAddressFile(port, "http://127.0.0.1:" + std::to_string(port) + "/main.html?token=gone");

    Program program(port);
    EXPECT_EQ(program.waitForExit(10s), 1) << program.output();
    const std::string out = program.output();
    auto closed = out.find("window closed\n");
    ASSERT_NE(closed, std::string::npos) << out;
    EXPECT_NE(out.find("in use", closed), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(port), closed), std::string::npos) << out;
    EXPECT_NE(out.find("--port", closed), std::string::npos) << out;
    testsupport::closeSocket(blocker);
  }
}

// A second start on the port of a running program prints that program's address and ends with 0,
// serving nothing; a start on another port serves its own page, with a token of its own.
TEST(PageShellProgram, ASecondStartOnTheSamePortJoinsTheRunningProgram) {
  const pagetest::PrivateFolders folders;
  const int port = pagetest::freePort();
  Program first(port);
  ASSERT_TRUE(first.waitForOutput("終了します")) << first.output();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/main.html?token=" + first.token();

  Program second(port);
  EXPECT_EQ(second.waitForExit(10s), 0) << second.output();
  EXPECT_EQ(second.standardOutput().rfind("Kestrune: " + address + "\n", 0), 0u) << second.output();
  EXPECT_EQ(second.output().find("window closed"), std::string::npos) << second.output();

  const int otherPort = pagetest::freePort();
  Program other(otherPort);
  ASSERT_TRUE(other.waitForOutput("終了します")) << other.output();
  EXPECT_NE(other.token(), first.token());
  EXPECT_EQ(other.waitForExit(500ms), -1) << other.output();
  // The first program still serves, and still takes only its own token.
  for (const auto& [token, status] : {std::pair{first.token(), 200}, std::pair{other.token(), 403}}) {
    auto r = pagetest::request(
        port, "POST", "/call/getVersion",
        pagetest::hostHeader(port) + pagetest::originHeader(port) + pagetest::cookieHeader(port, token), "[]");
    EXPECT_EQ(r.status, status) << token;
  }
  EXPECT_EQ(first.waitForExit(100ms), -1) << first.output();
}

}  // namespace
