// Runs the built program's command line.
#include "shell_test_support.h"

#include "common/paths.h"
#include "common/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

// Runs the built program with `args`, in `folder` when one is given.
process::Outcome run(const std::vector<std::string>& args, const std::string& folder = {}) {
  return process::run(testing::programPath(), args, folder);
}

std::string utf8(const std::filesystem::path& p) { return paths::toUtf8(p); }

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(CommandLine, ConvertWritesNumberedFilesAndPrintsTheirPaths) {
  TempDir dir;
  const std::string record = testing::fixture("small_record.json");
  const std::string expected = crlf(testing::readBytes(testing::fixture("small_record.expected.json")));
  const std::string base = "jsonテスト線_20201001改正_20201017作成";
  const std::string names[] = {base + ".json", base + " (1).json", base + " (2).json"};
  for (const auto& name : names) {
    process::Outcome r = run({"convert", record, "--output", "json", "--dir", utf8(dir.path), "--settings", "/nonexistent.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, utf8(dir.at(name)) + "\n");
    EXPECT_EQ(testing::readBytes(dir.at(name)), expected);
  }
  EXPECT_EQ(dir.names().size(), 3u);
}

TEST(CommandLine, ConvertFailuresExitNonZeroAndWriteNothing) {
  TempDir dir;
  testing::writeBytes(dir.path / "list.json", "[1, 2]");
  testing::writeBytes(dir.path / "broken.json", "{\"railwayData\": ");
  testing::writeBytes(dir.path / "bad-settings.json", "{oops");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // part of standard error
  } cases[] = {
      {{"convert", utf8(dir.path / "list.json"), "--output", "json"}, 1, "map"},
      {{"convert", utf8(dir.path / "broken.json"), "--output", "json"}, 1, "JSON"},
      {{"convert", utf8(dir.path / "missing.json"), "--output", "json"}, 1, "missing.json"},
      {{"convert", testing::fixture("small_record.json"), "--output", "pdf"}, 2, "--output"},
      {{"convert", testing::fixture("small_record.json")}, 2, "--output"},
      {{"convert", testing::fixture("small_record.json"), "--output", "json", "--line-id", "x"}, 2, "--line-id"},
      {{"frobnicate"}, 2, "frobnicate"},
  };
  for (auto c : cases) {
    if (c.args.front() == "convert") {
      c.args.push_back("--dir");
      c.args.push_back(utf8(dir.path / "out"));
    }
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
  std::filesystem::create_directories(dir.path / "out");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "out"));

  // A malformed settings file never stops the JSON source.
  process::Outcome ok = run({"convert", testing::fixture("small_record.json"), "--output", "json", "--dir", utf8(dir.path / "out"),
                "--settings", utf8(dir.path / "bad-settings.json")});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST(CommandLine, VersionAndHelp) {
  process::Outcome v = run({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "ver 0.20.10.17\n");
  process::Outcome h = run({"--help"});
  EXPECT_EQ(h.exitCode, 0);
  for (const char* word : {"convert", "fetch ekitan", "fetch odpt", "list ekitan-lines", "list odpt-railways", "inspect",
                           "--settings", "--dir", "--port", "--no-browser", "--browser"})
    EXPECT_THAT(h.out, HasSubstr(word));
}

// Japanese names everywhere a user gives one: the record, --dir and --settings, all relative to
// the folder the program is started in, and the written file's own name.
TEST(CommandLine, JapaneseNamesAndRelativePathsFromTheCurrentFolder) {
  TempDir dir;
  const auto work = dir.path / paths::fromUtf8("作業 フォルダ");
  std::filesystem::create_directories(work / paths::fromUtf8("出力 先"));
  testing::writeBytes(work / paths::fromUtf8("記録 ①.json"), testing::readBytes(testing::fixture("small_record.json")));
  testing::writeBytes(work / paths::fromUtf8("設定～.json"), "{\"endpoints\": {}}");

  process::Outcome r = run({"convert", "記録 ①.json", "--output", "json", "--dir", "出力 先", "--settings", "設定～.json"},
                           utf8(work));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto written = work / paths::fromUtf8("出力 先") / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.json");
  EXPECT_EQ(r.out, utf8(written) + "\n");  // UTF-8, also when the output is a pipe on Windows
  EXPECT_EQ(testing::readBytes(written), crlf(testing::readBytes(testing::fixture("small_record.expected.json"))));

  // An OuDiaSecond file under its Japanese name, read back by inspect.
  process::Outcome second = run({"convert", "記録 ①.json", "--output", "OuDiaSecond", "--dir", "出力 先"}, utf8(work));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, utf8(written.parent_path() / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.oud2")) + "\n");
  process::Outcome inspect = run({"inspect", "出力 先/jsonテスト線_20201001改正_20201017作成.oud2"}, utf8(work));
  EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
  EXPECT_THAT(inspect.out, HasSubstr("テスト線"));

  // The settings file is found under its Japanese name: the error is about its content.
  process::Outcome list = run({"--settings", "設定～.json", "list", "odpt-operators", "ODPTchallenge"}, utf8(work));
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_THAT(list.err, HasSubstr("設定ファイル: 設定～.json"));
  EXPECT_THAT(list.err, ::testing::Not(HasSubstr("見つかりません")));
}

// A program folder with Japanese in its path: files are written there, and its settings.json is read.
TEST(CommandLine, AProgramFolderWithJapaneseInItsPath) {
  TempDir dir;
  const auto folder = dir.path / paths::fromUtf8("ユーザー") / paths::fromUtf8("デスクトップ") / "Kestrune";
  std::filesystem::create_directories(folder);
  const auto built = paths::fromUtf8(testing::programPath()).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(built)) {
    const auto name = e.path().filename();
    // The program, and any library it loads from its own folder.
    if (name == "kestrune" || name == "kestrune.exe" || e.path().extension() == ".dll")
      std::filesystem::copy_file(e.path(), folder / name);
  }
  testing::writeBytes(folder / "settings.json", "{\"endpoints\": {}}");
  const std::string program = utf8(folder / "kestrune");

  process::Outcome r = process::run(program, {"convert", testing::fixture("small_record.json"), "--output", "json"},
                                    utf8(dir.path));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto written = folder / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.json");
  EXPECT_EQ(r.out, utf8(written) + "\n");
  EXPECT_TRUE(std::filesystem::exists(written));

  process::Outcome list = process::run(program, {"list", "odpt-operators", "ODPTchallenge"}, utf8(dir.path));
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_THAT(list.err, HasSubstr("設定ファイル: " + utf8(folder / "settings.json")));
}

}  // namespace
}  // namespace kestrune::shell
