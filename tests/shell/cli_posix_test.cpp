// The command line on POSIX systems: Ctrl-C arrives as SIGINT.
#include "cli_site_command.h"
#include "shell_test_support.h"

#include "app/file_output.h"
#include "common/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/expect_error.h"
#include "support/sockets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrune::shell {
namespace {

using ::testing::AllOf;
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

// A device or a FIFO named as a record, an options file or the settings is refused at once: never
// read without end (/dev/zero) nor waited on (a FIFO nobody writes).
TEST(CommandLine, ADeviceOrAFifoIsRefusedAtOnce) {
  testing::TempDir dir;
  const std::string fifo = (dir.path / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string record = testing::fixture("small_record.json");
  const std::string out = (dir.path / "out").string();
  std::filesystem::create_directories(out);
  const std::string settings = (dir.path / "settings.json").string();
  testing::writeBytes(settings, "{}");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"convert", "/dev/zero", "--output", "json"}, "記録ファイルとして指定されたものは通常のファイルではありません"},
      {{"convert", fifo, "--output", "json"}, "記録ファイルとして指定されたものは通常のファイルではありません"},
      {{"convert", record, "--output", "json", "--options", "/dev/zero"},
       "オプションのファイルとして指定されたものは通常のファイルではありません"},
      {{"convert", record, "--output", "json", "--options", fifo},
       "オプションのファイルとして指定されたものは通常のファイルではありません"},
  };
  for (auto c : cases) {
    c.args.insert(c.args.end(), {"--dir", out, "--settings", settings});
    process::Child program(testing::programPath(), c.args);
    EXPECT_EQ(program.wait(std::chrono::seconds(20)), 1) << c.args[1];
    EXPECT_THAT(program.err(), HasSubstr(c.err));
  }
  // A settings file that is a device does not stop the JSON source, and a site run names it.
  for (const std::string& device : {std::string("/dev/zero"), fifo}) {
    process::Child program(testing::programPath(), {"list", "ekitan-lines", "10", "--settings", device});
    EXPECT_EQ(program.wait(std::chrono::seconds(20)), 1) << device;
    EXPECT_THAT(program.err(), HasSubstr("設定ファイルとして指定されたものは通常のファイルではありません"));
    process::Child convert(testing::programPath(),
                           {"convert", record, "--output", "json", "--dir", out, "--settings", device});
    EXPECT_EQ(convert.wait(std::chrono::seconds(20)), 0) << convert.err();
  }
}

// A folder path longer than the system takes is blamed, not the file name.
TEST(CommandLine, AFolderPathTooLongIsBlamedForItself) {
  testing::TempDir dir;
  const std::string settings = (dir.path / "settings.json").string();
  testing::writeBytes(settings, "{}");
  std::string folder = "/tmp";
  while (folder.size() < 5000) folder += "/" + std::string(40, 'd');
  process::Outcome r = process::run(
      testing::programPath(),
      {"convert", testing::fixture("small_record.json"), "--output", "json", "--dir", folder, "--settings", settings});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err,
              HasSubstr("--dir のフォルダーのパスが長すぎて使えません (" + std::to_string(folder.size()) + " バイト)"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("ファイル名が長すぎ")));
  // The same folder where no option names it (the page's output folder).
  EXPECT_ERROR(writeNewFile(folder, "json", {{"name", "A"}}, "json", "x"), ErrorKind::file,
               AllOf(HasSubstr("フォルダーのパスが長すぎて使えません (" + std::to_string(folder.size()) + " バイト)"),
                     ::testing::Not(HasSubstr("ファイル名"))));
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
