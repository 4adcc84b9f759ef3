// Runs the built program's command line.
#include "shell_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

struct Outcome {
  int exitCode;
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome run(const std::vector<std::string>& args, const TempDir& dir) {
  std::string cmd = quote(std::string(KESTRUNE_BINARY_DIR) + "/kestrune");
  for (const auto& a : args) cmd += " " + quote(a);
  const auto errFile = dir.path / ".stderr";
  cmd += " 2>" + quote(errFile.string());
  Outcome r{};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = testing::readBytes(errFile);
  std::filesystem::remove(errFile);
  return r;
}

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
    Outcome r = run({"convert", record, "--output", "json", "--dir", dir.path.string(), "--settings", "/nonexistent.json"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, (dir.path / name).string() + "\n");
    EXPECT_EQ(testing::readBytes(dir.path / name), expected);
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
      {{"convert", (dir.path / "list.json").string(), "--output", "json"}, 1, "map"},
      {{"convert", (dir.path / "broken.json").string(), "--output", "json"}, 1, "JSON"},
      {{"convert", (dir.path / "missing.json").string(), "--output", "json"}, 1, "missing.json"},
      {{"convert", testing::fixture("small_record.json"), "--output", "pdf"}, 2, "--output"},
      {{"convert", testing::fixture("small_record.json")}, 2, "--output"},
      {{"convert", testing::fixture("small_record.json"), "--output", "json", "--line-id", "x"}, 2, "--line-id"},
      {{"frobnicate"}, 2, "frobnicate"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "1e308", "--output", "json"}, 2, "3600"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "inf", "--output", "json"}, 2, "3600"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "nan", "--output", "json"}, 2, "3600"},
  };
  for (auto c : cases) {
    if (c.args.front() == "convert" || c.args.front() == "fetch") {
      c.args.push_back("--dir");
      c.args.push_back((dir.path / "out").string());
    }
    Outcome r = run(c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
  std::filesystem::create_directories(dir.path / "out");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "out"));

  // A malformed settings file never stops the JSON source.
  Outcome ok = run({"convert", testing::fixture("small_record.json"), "--output", "json", "--dir", (dir.path / "out").string(),
                "--settings", (dir.path / "bad-settings.json").string()},
               dir);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST(CommandLine, VersionAndHelp) {
  TempDir dir;
  Outcome v = run({"--version"}, dir);
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "ver 0.20.10.17\n");
  Outcome h = run({"--help"}, dir);
  EXPECT_EQ(h.exitCode, 0);
  for (const char* word : {"convert", "fetch ekitan", "fetch odpt", "list ekitan-lines", "list odpt-railways", "inspect",
                           "--settings", "--dir", "--port", "--no-browser", "--browser"})
    EXPECT_THAT(h.out, HasSubstr(word));
}

}  // namespace
}  // namespace kestrune::shell
