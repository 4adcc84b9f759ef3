// The command line on POSIX systems: Ctrl-C arrives as SIGINT.
#include "cli_site_command.h"
#include "shell_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;

// The program started with its standard output and error in files; returns its pid.
pid_t spawnProgram(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string binary = testing::programPath();
  std::vector<std::string> all{binary};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ctrl-C stops the run at its pause: no file, "中止しました", exit code 130.
TEST_F(SiteCommand, CtrlCStopsTheRunAtItsPause) {
  const auto stdoutFile = dir.path / "stdout.txt", stderrFile = dir.path / "stderr.txt";
  pid_t pid = spawnProgram(fetch("30"), stdoutFile, stderrFile);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const auto sent = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_THAT(testing::readBytes(stderrFile), HasSubstr("中止しました"));
  EXPECT_EQ(testing::readBytes(stdoutFile), "");
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_TRUE(site.hits().empty());
}

}  // namespace
}  // namespace kestrune::shell
