// The command line on POSIX systems: Ctrl-C arrives as SIGINT.
#include "cli_site_command.h"
#include "shell_test_support.h"

#include "common/paths.h"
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

// Without --dir or the setting, files of the program in its build folder go to the documents
// folder (XDG_DOCUMENTS_DIR, the test program's own), never among the build's files; the
// setting outputFolder moves them, and --dir wins over it.
TEST(CommandLinePosix, FilesGoOutOfTheBuildTree) {
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KESTRUNE_BINARY_DIR) / "CMakeCache.txt"));
  const auto documents = paths::environment("XDG_DOCUMENTS_DIR");
  ASSERT_TRUE(documents);
  testing::TempDir dir;
  const auto settings = dir.at("settings.json");
  testing::writeBytes(settings, "{}");
  const std::string record = testing::fixture("small_record.json");
  const auto folderOf = [](const process::Outcome& r) {
    return paths::fromUtf8(r.out.substr(0, r.out.size() - 1)).parent_path();
  };
  process::Outcome r =
      process::run(testing::programPath(), {"convert", record, "--output", "json", "--settings", settings.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(folderOf(r), std::filesystem::path(*documents) / "Kestrune");
  std::filesystem::remove_all(std::filesystem::path(*documents) / "Kestrune");

  testing::writeBytes(settings, R"({"outputFolder": ")" + (dir.path / "chosen").string() + R"("})");
  r = process::run(testing::programPath(), {"convert", record, "--output", "json", "--settings", settings.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(folderOf(r), dir.path / "chosen");
  r = process::run(testing::programPath(), {"convert", record, "--output", "json", "--settings", settings.string(),
                                            "--dir", dir.path.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(folderOf(r), dir.path);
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
