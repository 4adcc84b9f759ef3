// The command line on POSIX systems: Ctrl-C arrives as SIGINT.
#include "cli_site_command.h"
#include "shell_test_support.h"

#include "common/process.h"
#include "support/sockets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;

// Ctrl-C stops the run at its pause: no file, "中止しました", exit code 130. (A program ended by
// the signal itself would give 130 too, but would not have written the message.)
TEST_F(SiteCommand, CtrlCStopsTheRunAtItsPause) {
  process::Child program(testing::programPath(), fetch("30"));
  // Past start-up, into the 30-second pause.
  program.readUntil([] { return false; }, std::chrono::milliseconds(700));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(static_cast<pid_t>(program.id()), SIGINT), 0);
  EXPECT_EQ(program.wait(std::chrono::seconds(5)), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  EXPECT_THAT(program.err(), HasSubstr("中止しました"));
  EXPECT_EQ(program.out(), "");
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_TRUE(site.hits().empty());
}

// A list whose site cannot be reached waits a minute before its next try: Ctrl-C ends that wait.
TEST(CommandLineList, CtrlCStopsAListInItsRetryPause) {
  testing::TempDir dir;
  testing::writeBytes(dir.path / "settings.json", R"({"siteBaseUrl": "http://127.0.0.1:)" +
                                                      std::to_string(testsupport::closedPort()) +
                                                      R"(", "infoPageUrl": "http://x/"})");
  process::Child program(testing::programPath(),
                         {"list", "ekitan-lines", "10", "--settings", paths::toUtf8(dir.path / "settings.json")});
  ASSERT_TRUE(program.readUntil([&] { return program.err().find("やり直します") != std::string::npos; },
                                std::chrono::seconds(20)))
      << program.err();
  ASSERT_EQ(::kill(static_cast<pid_t>(program.id()), SIGINT), 0);
  EXPECT_EQ(program.wait(std::chrono::seconds(5)), 130);
  EXPECT_THAT(program.err(), HasSubstr("中止しました"));
  EXPECT_EQ(program.out(), "");
}

}  // namespace
}  // namespace kestrune::shell
