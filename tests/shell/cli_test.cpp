// Runs the built program's command line.
#include "../opendata/fake_service.h"
#include "../sitescrape/fake_site.h"
#include "shell_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

// Standard output carries only the result; everything else goes to standard error, once.
TEST(CommandLine, OnlyTheResultGoesToStandardOutput) {
  TempDir dir;
  testing::writeBytes(dir.path / "broken.json", "{\"railwayData\": ");
  Outcome failed = run({"convert", (dir.path / "broken.json").string(), "--output", "json", "--dir", dir.path.string()}, dir);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_THAT(failed.err, HasSubstr("JSON"));

  Outcome ok = run({"convert", testing::fixture("small_record.json"), "--output", "OuDiaSecond", "--dir", dir.path.string()}, dir);
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, (dir.path / "jsonテスト線_20201001改正_20201017作成.oud2").string() + "\n");
  EXPECT_THAT(ok.err, HasSubstr("概要: 駅 2・ダイヤ 1・種別 1・列車 1 本 (20201001改正: 下り 1 本、上り 0 本)"));
  EXPECT_THAT(ok.err, ::testing::Not(HasSubstr("('")));

  // A record without trains is written, with a warning in words.
  std::string record = testing::readBytes(testing::fixture("small_record.json"));
  boost::json::object parsed = boost::json::parse(record).as_object();
  parsed["trains"] = boost::json::object{};
  testing::writeBytes(dir.path / "empty.json", boost::json::serialize(parsed));
  std::filesystem::create_directories(dir.path / "out");
  Outcome empty = run({"convert", (dir.path / "empty.json").string(), "--output", "OuDiaSecond", "--dir", (dir.path / "out").string()}, dir);
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_THAT(empty.err, HasSubstr("警告: 列車が 1 本もありません"));
  EXPECT_THAT(empty.err, HasSubstr("列車 0 本"));
}

// Wrong values are usage errors (exit code 2) that name the option, found before any request:
// the site address in the settings is never reached.
TEST(CommandLine, WrongValuesAreUsageErrorsNamingTheOption) {
  TempDir dir;
  testing::writeBytes(dir.path / "settings.json", R"({"siteBaseUrl": "http://127.0.0.1:9", "infoPageUrl": "http://x/"})");
  testing::writeBytes(dir.path / "misspelt.json", R"({"typeChangeSeprate": true})");
  testing::writeBytes(dir.path / "list.json", "[]");
  const std::vector<std::string> site = {"fetch", "ekitan", "--line-name", "線", "--line-id", "L1", "--output", "json",
                                         "--settings", (dir.path / "settings.json").string(), "--dir", dir.path.string()};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = site;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {with({"--date", "2024-04-15"}), "--date は YYYYMMDD の 8 桁です"},
      {with({"--date", "2024041"}), "--date は YYYYMMDD の 8 桁です"},
      {with({"--date", "20240415", "--loop-station", "甲"}), "--loop-station には --loop-station-pos も指定してください"},
      {with({"--date", "20240415", "--loop-station-pos", "甲"}), "--loop-station-pos には --loop-station も指定してください"},
      {with({"--date", "20240415", "--wait", "soon"}), "--wait"},
      {with({"--date", "20240415", "--options", (dir.path / "misspelt.json").string()}), "typeChangeSeprate"},
      {with({"--date", "20240415", "--options", (dir.path / "list.json").string()}), "--options"},
      {{"--port", "70000"}, "--port"},
      {{"list", "ekitan-lines"}, "list ekitan-lines の引数は 1 個です"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args, dir);
    EXPECT_EQ(r.exitCode, 2) << c.err << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_THAT(dir.names(), ElementsAre("list.json", "misspelt.json", "settings.json"));
}

// Any text reads as some tree of attributes; only a file that begins as the editors' files do is
// shown.
TEST(CommandLine, InspectRefusesAFileThatIsNotAnOuDiaFile) {
  TempDir dir;
  testing::writeBytes(dir.path / "notes.txt", "hello\nworld=1\n");
  testing::writeBytes(dir.path / "bom.txt", "\xEF\xBB\xBFRosenmei=x\n");
  for (const auto& file : {(dir.path / "notes.txt").string(), (dir.path / "bom.txt").string(), testing::fixture("small_record.json")}) {
    Outcome r = run({"inspect", file}, dir);
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_EQ(r.out, "") << file;
    EXPECT_THAT(r.err, HasSubstr("OuDia / OuDiaSecond のファイルではありません")) << file;
  }
  Outcome ok = run({"inspect", std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2"}, dir);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST(CommandLine, AnUnknownOperatorIsAFailure) {
  TempDir dir;
  kestrune::testing::FakeOdptService service(kestrune::testing::fixturePath("service.json"), kestrune::testing::kTestKey);
  testing::writeBytes(dir.path / "settings.json",
                      R"({"infoPageUrl": "http://x/", "endpoints": {"ODPTchallenge": {"baseUrl": ")" + service.baseUrl() +
                          R"(", "consumerKey": ")" + kestrune::testing::kTestKey + R"("}}})");
  const std::string settings = (dir.path / "settings.json").string();
  Outcome unknown = run({"list", "odpt-railways", "ODPTchallenge", "odpt.Operator:Nowhere", "--settings", settings}, dir);
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_THAT(unknown.err, HasSubstr("事業者 odpt.Operator:Nowhere は ODPTchallenge にありません")) << unknown.err;
  EXPECT_THAT(unknown.err, ::testing::Not(HasSubstr(kestrune::testing::kTestKey)));
  Outcome known = run({"list", "odpt-railways", "ODPTchallenge", "odpt.Operator:TestRail", "--settings", settings}, dir);
  EXPECT_EQ(known.exitCode, 0) << known.err;
  EXPECT_THAT(known.out, HasSubstr("odpt.Railway:TestRail"));
}

// The program started with its standard output and error in files; returns its pid.
pid_t spawnProgram(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string binary = std::string(KESTRUNE_BINARY_DIR) + "/kestrune";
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

class SiteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeBytes(dir.path / "settings.json", R"({"siteBaseUrl": ")" + site.baseUrl() +
                                                        R"(", "infoPageUrl": "http://x/", "pageCacheFolder": ")" +
                                                        cache.string() + R"("})");
    std::filesystem::create_directories(out);
  }
  std::vector<std::string> fetch(const char* wait) const {
    return {"fetch", "ekitan", "--line-name", "テスト線", "--line-id", "L1", "--date", "20201017", "--wait", wait,
            "--output", "json", "--settings", (dir.path / "settings.json").string(), "--dir", out.string()};
  }
  size_t cachedPages() const {
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec))
      n += it->path().extension() == ".page";
    return n;
  }
  kestrune::testing::FakeSite site;
  TempDir dir;
  std::filesystem::path out = dir.path / "out";
  std::filesystem::path cache = dir.path / "cache";
};

// Progress on standard error as lines a person reads: the stages with their pages, each fetch.
TEST_F(SiteCommand, ProgressIsReadableLinesOnStandardError) {
  Outcome r = run(fetch("1"), dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, (out / "ekitanテスト線_20201017改正_20201017作成.json").string() + "\n");
  EXPECT_THAT(r.err, HasSubstr("駅の一覧: 1 ページ\n"));
  EXPECT_THAT(r.err, HasSubstr("駅の時刻表: 4 ページ (約 4 秒)\n"));
  EXPECT_THAT(r.err, HasSubstr("取得 1/4 " + site.baseUrl() + "/timetable/railway/station/s1"));
  EXPECT_THAT(r.err, HasSubstr("列車の時刻表: "));
  EXPECT_THAT(r.err, HasSubstr("概要: 駅 4・ダイヤ 1"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("('")));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("){}")));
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

// A run ended without any chance to tidy up (the window closed, the machine went down) leaves
// whole pages behind; the next run reads only the rest. `cache clear` empties the folder.
TEST_F(SiteCommand, ARunKilledHalfwayResumesAndCacheClearEmptiesTheCache) {
  const auto stdoutFile = dir.path / "stdout.txt", stderrFile = dir.path / "stderr.txt";
  pid_t pid = spawnProgram(fetch("1"), stdoutFile, stderrFile);
  ASSERT_GT(pid, 0);
  // Killed once the first train page has been asked for (line, 4 stations, style sheet, train).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (site.hits().size() < 7 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  const auto killed = site.hits();
  ASSERT_GE(killed.size(), 7u);
  ASSERT_LT(killed.size(), 11u) << "the run ended before it was killed";
  EXPECT_TRUE(std::filesystem::is_empty(out));
  const size_t kept = cachedPages();
  EXPECT_GE(kept, 5u);  // at least the station pages and the style sheet

  Outcome resumed = run(fetch("1"), dir);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_THAT(resumed.err, HasSubstr("前回の取得から " + std::to_string(kept) + " ページを再利用しました\n"));
  const auto all = site.hits();
  ASSERT_EQ(all.size() - killed.size(), 1 + (10 - kept));
  EXPECT_EQ(all[killed.size()].target, "/timetable/railway/line/L1");
  for (size_t i = killed.size() + 1; i < all.size(); ++i)
    EXPECT_EQ(all[i].target.rfind("/timetable/railway/train?", 0), 0u) << all[i].target;
  EXPECT_EQ(cachedPages(), 10u);

  Outcome cleared = run({"cache", "clear", "--settings", (dir.path / "settings.json").string()}, dir);
  EXPECT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "");
  EXPECT_THAT(cleared.err, HasSubstr("10 ページ"));
  EXPECT_EQ(cachedPages(), 0u);

  // A value that is not a number of hours is a usage error, found before any request.
  const size_t before = site.hits().size();
  for (const char* bad : {"-1", "x", "1h", ""}) {
    std::vector<std::string> args = fetch("1");
    args.insert(args.end(), {"--cache-age", bad});
    Outcome r = run(args, dir);
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_THAT(r.err, HasSubstr("--cache-age")) << bad;
  }
  EXPECT_EQ(run({"cache", "empty"}, dir).exitCode, 2);
  EXPECT_EQ(site.hits().size(), before);
}

TEST(CommandLine, VersionAndHelp) {
  TempDir dir;
  Outcome v = run({"--version"}, dir);
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "ver 0.20.10.17\n");
  Outcome h = run({"--help"}, dir);
  EXPECT_EQ(h.exitCode, 0);
  for (const char* word : {"convert", "fetch ekitan", "fetch odpt", "list ekitan-lines", "list odpt-railways", "inspect",
                           "--settings", "--dir", "--port", "--no-browser", "--browser", "使い方", "終了コード",
                           "cache clear", "--cache-age"})
    EXPECT_THAT(h.out, HasSubstr(word));
}

}  // namespace
}  // namespace kestrune::shell
