// Runs the built program's command line.
#include "../opendata/fake_service.h"
#include "../sitescrape/fake_site.h"
#include "app/version.h"
#include "cli_site_command.h"
#include "shell_test_support.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

// The fixtures are compared as the program writes them, with CRLF line ends. Pass text with bare
// \n only: a line end that is already \r\n would become \r\r\n.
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
  TempDir settings;  // no setting: the JSON source needs none
  testing::writeBytes(settings.path / "settings.json", "{}");
  for (const auto& name : names) {
    process::Outcome r = run({"convert", record, "--output", "json", "--dir", utf8(dir.path), "--settings",
                              utf8(settings.at("settings.json"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, utf8(dir.at(name)) + "\n");
    EXPECT_EQ(testing::readBytes(dir.at(name)), expected);
  }
  EXPECT_EQ(dir.names().size(), 3u);
}

// --dir makes the folder it names when its parent exists, and is refused at start otherwise.
TEST(CommandLine, DirMakesItsFolderOrIsRefusedAtStart) {
  TempDir dir;
  testing::writeBytes(dir.at("settings.json"), "{}");
  const std::string record = testing::fixture("small_record.json");
  process::Outcome made = run({"convert", record, "--output", "json", "--dir", utf8(dir.at("new")), "--settings",
                               utf8(dir.at("settings.json"))});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(paths::fromUtf8(made.out.substr(0, made.out.size() - 1)).parent_path(), dir.at("new"));
  process::Outcome refused = run({"convert", record, "--output", "json", "--dir", utf8(dir.path / "no" / "such"),
                                  "--settings", utf8(dir.at("settings.json"))});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("--dir のフォルダーがありません"));
  EXPECT_THAT(refused.err, HasSubstr("親のフォルダー"));
  EXPECT_THAT(dir.names(), ElementsAre("new", "settings.json"));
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
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "1e308", "--output",
        "json"},
       2,
       "3600"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "inf", "--output",
        "json"},
       2,
       "3600"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--wait", "nan", "--output",
        "json"},
       2,
       "3600"},
  };
  std::filesystem::create_directories(dir.path / "out");
  for (auto c : cases) {
    if (c.args.front() == "convert" || c.args.front() == "fetch") {
      c.args.push_back("--dir");
      c.args.push_back(utf8(dir.path / "out"));
    }
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "out"));

  // A malformed settings file never stops the JSON source.
  process::Outcome ok = run({"convert", testing::fixture("small_record.json"), "--output", "json", "--dir",
                             utf8(dir.path / "out"), "--settings", utf8(dir.path / "bad-settings.json")});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

// A file the command line cannot read is named, with what is wrong and what to do: never the
// library's words ("string too large", "std::bad_alloc"), and nothing is written.
TEST(CommandLine, InputFilesThatCannotBeReadAreNamedWithWhatIsWrong) {
  TempDir dir;
  const std::string record = testing::fixture("small_record.json");
  const std::string folder = utf8(dir.path / "a folder");
  std::filesystem::create_directories(dir.path / "a folder");
  testing::writeBytes(dir.path / "huge-options.json", "{\"trainNameFormat\": \"" + std::string(1 << 20, 'x') + "\"}");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> err;  // parts of standard error
  } cases[] = {
      {{"convert", folder, "--output", "json"}, {"記録ファイルとして指定されたものはフォルダーです", folder}},
      {{"convert", record, "--output", "json", "--options", folder},
       {"オプションのファイルとして指定されたものはフォルダーです", folder}},
      {{"convert", record, "--output", "json", "--options", utf8(dir.path / "huge-options.json")},
       {"オプションのファイルが大きすぎます", "上限は 1,048,576 バイト", "huge-options.json"}},
      {{"convert", record, "--output", "json", "--options", utf8(dir.path / "none.json")},
       {"オプションのファイルが見つかりません", "none.json"}},
  };
  std::filesystem::create_directories(dir.path / "out");
  testing::writeBytes(dir.path / "settings.json", "{}");
  for (auto c : cases) {
    c.args.insert(c.args.end(), {"--dir", utf8(dir.path / "out"), "--settings", utf8(dir.path / "settings.json")});
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The line begins with the kind's name, as the page shows it.
    EXPECT_EQ(r.err.rfind("ファイルエラー: ", 0), 0u) << r.err;
    for (const auto& part : c.err) EXPECT_THAT(r.err, HasSubstr(part));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "out"));
}

// Standard output carries only the result; everything else goes to standard error, once.
TEST(CommandLine, OnlyTheResultGoesToStandardOutput) {
  TempDir dir;
  testing::writeBytes(dir.path / "broken.json", "{\"railwayData\": ");
  process::Outcome failed =
      run({"convert", utf8(dir.path / "broken.json"), "--output", "json", "--dir", utf8(dir.path)});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind("入力エラー: jsonData: JSON として読めません", 0), 0u) << failed.err;

  process::Outcome ok =
      run({"convert", testing::fixture("small_record.json"), "--output", "OuDiaSecond", "--dir", utf8(dir.path)});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, utf8(dir.at("jsonテスト線_20201001改正_20201017作成.oud2")) + "\n");
  EXPECT_THAT(ok.err, HasSubstr("概要: 駅 2・ダイヤ 1・種別 1・列車 1 本 (20201001改正: 下り 1 本、上り 0 本)"));
  EXPECT_THAT(ok.err, ::testing::Not(HasSubstr("('")));

  // A record without trains is written, with a warning in words.
  std::string record = testing::readBytes(testing::fixture("small_record.json"));
  boost::json::object parsed = boost::json::parse(record).as_object();
  parsed["trains"] = boost::json::object{};
  testing::writeBytes(dir.path / "empty.json", boost::json::serialize(parsed));
  std::filesystem::create_directories(dir.path / "out");
  process::Outcome empty =
      run({"convert", utf8(dir.path / "empty.json"), "--output", "OuDiaSecond", "--dir", utf8(dir.path / "out")});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_THAT(empty.err, HasSubstr("警告: 列車が 1 本もありません"));
  EXPECT_THAT(empty.err, HasSubstr("列車 0 本"));
}

// Wrong values are usage errors (exit code 2) that name the option, found before any request:
// the site address in the settings is never reached.
TEST(CommandLine, WrongValuesAreUsageErrorsNamingTheOption) {
  TempDir dir;
  testing::writeBytes(dir.path / "settings.json",
                      R"({"siteBaseUrl": "http://127.0.0.1:9", "infoPageUrl": "http://x/"})");
  testing::writeBytes(dir.path / "misspelt.json", R"({"typeChangeSeprate": true})");
  testing::writeBytes(dir.path / "list.json", "[]");
  const std::vector<std::string> site = {
      "fetch", "ekitan",      "--line-name", "線",         "--line-id",
      "L1",    "--output",    "json",        "--settings", utf8(dir.path / "settings.json"),
      "--dir", utf8(dir.path)};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = site;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {with({"--date", "2024-04-15"}), "--date: 日付は YYYYMMDD の 8 桁で、暦にある日です"},
      {with({"--date", "2024041"}), "--date: 日付は YYYYMMDD の 8 桁で、暦にある日です"},
      {with({"--date", "20240415", "--loop-station", "甲"}),
       "--loop-station には --loop-station-pos も指定してください"},
      {with({"--date", "20240415", "--loop-station-pos", "甲"}),
       "--loop-station-pos には --loop-station も指定してください"},
      {with({"--date", "20240415", "--wait", "soon"}), "--wait"},
      {with({"--date", "20240415", "--options", utf8(dir.path / "misspelt.json")}), "typeChangeSeprate"},
      {with({"--date", "20240415", "--options", utf8(dir.path / "list.json")}), "--options"},
      {{"--port", "70000"}, "--port"},
      {{"list", "ekitan-lines"}, "list ekitan-lines の引数は 1 個です"},
  };
  for (const auto& c : cases) {
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_THAT(dir.names(), ElementsAre("list.json", "misspelt.json", "settings.json"));
}

// Every way of misusing the command line is a usage error: exit code 2, a message naming what
// was wrong, nothing on standard output.
TEST(CommandLine, UsageErrorsExitWithTwo) {
  const std::string record = testing::fixture("small_record.json");
  // A long refused value is quoted by its first 30 and last 9 characters.
  const std::string longValue = "始" + std::string(5000, 'v') + "終";
  const std::string longShown = "始" + std::string(29, 'v') + "…" + std::string(8, 'v') + "終";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"frobnicate"}, "不明なコマンドです: frobnicate"},
      {{"fetch", longValue}, "(受け取った値: " + longShown + ")"},
      {{"--port", longValue}, "(受け取った値: " + longShown + ")"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"convert", record, "--output"}, "--output には値が必要です"},
      {{"convert", record, "--output", "json", "--endpoint", "ODPTcenter"}, "--endpoint はこのコマンドでは使えません"},
      {{"convert", "--output", "json"}, "convert には記録ファイルを 1 つ指定してください"},
      {{"convert", record, record, "--output", "json"}, "convert には記録ファイルを 1 つ指定してください"},
      {{"fetch"}, "fetch の後には ekitan、odpt か gtfs を指定してください"},
      {{"fetch", "rail"}, "fetch の後には ekitan、odpt か gtfs を指定してください (受け取った値: rail)"},
      {{"fetch", "odpt", "--endpoint", "ODPTx", "--railway", "r", "--output", "json"},
       "--endpoint は ODPTchallenge か ODPTcenter です"},
      {{"fetch", "odpt", "--endpoint=ODPTcenter", "--output", "json"}, "--railway を指定してください"},
      {{"fetch", "ekitan", "--line-name", "L", "--line-id", "L1", "--date", "20201017", "--output", "json",
        "--cache-age", "-1"},
       "--cache-age"},
      {{"list"}, "list の後には一覧の種類を指定してください"},
      {{"list", "stations", "x"}, "不明な一覧です: stations"},
      {{"cache"}, "cache の後には clear を指定してください"},
      {{"cache", "empty"}, "cache の後には clear を指定してください"},
      {{"--port", "http"}, "--port は 0 から 65535 までのポート番号です"},
      {{"--port=-1"}, "--port は 0 から 65535 までのポート番号です"},
      {{"--dir"}, "--dir には値が必要です"},
      {{"diagram"}, "diagram にはファイルを 1 つ指定してください"},
      {{"diagram", record, "--dia", "first"}, "--dia はダイヤの番号"},
  };
  for (const auto& c : cases) {
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err << ": " << r.err;
    EXPECT_EQ(r.err.rfind("使い方の誤り: ", 0), 0u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, HasSubstr("'kestrune --help'"));
    EXPECT_EQ(r.out, "");
  }
}

// "--name=value" and "--name value" are the same, for the command's options and the global ones,
// before or after the command.
TEST(CommandLine, OptionValuesWithOrWithoutTheEqualsSign) {
  TempDir dir, settings;
  testing::writeBytes(settings.path / "settings.json", "{}");
  const std::string record = testing::fixture("small_record.json");
  const std::vector<std::vector<std::string>> forms = {
      {"convert", record, "--output=json", "--dir=" + utf8(dir.path)},
      {"--dir", utf8(dir.path), "convert", record, "--output", "json"},
      {"convert", "--output", "json", record, "--dir", utf8(dir.path),
       "--settings=" + utf8(settings.at("settings.json"))},
  };
  for (const auto& args : forms) {
    process::Outcome r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(dir.names().size(), forms.size());
}

// Any text reads as some tree of attributes; only a file that begins as the editors' files do is
// shown.
TEST(CommandLine, InspectRefusesAFileThatIsNotAnOuDiaFile) {
  TempDir dir;
  // Both texts could be read as attributes, since they hold a name=value line. The second even
  // starts with a byte order mark and a name in the editors' style, yet without the editors'
  // opening it has to be refused like the JSON record.
  testing::writeBytes(dir.path / "notes.txt", "hello\nworld=1\n");
  testing::writeBytes(dir.path / "bom.txt", "\xEF\xBB\xBFRosenmei=x\n");
  for (const auto& file :
       {utf8(dir.path / "notes.txt"), utf8(dir.path / "bom.txt"), testing::fixture("small_record.json")}) {
    process::Outcome r = run({"inspect", file});
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_EQ(r.out, "") << file;
    EXPECT_THAT(r.err, HasSubstr("OuDia / OuDiaSecond のファイルではありません")) << file;
  }
  // A real file must still be accepted, otherwise a check that refuses everything would pass the
  // loop above.
  process::Outcome ok = run({"inspect", std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST(CommandLine, DiagramWritesItsSvgToStandardOutputAndErrorsToStandardError) {
  const std::string file = std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2";
  process::Outcome ok = run({"diagram", file, "--dia", "0"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_THAT(ok.out, ::testing::StartsWith("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  process::Outcome bad = run({"diagram", file, "--dia", "3"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_THAT(bad.err, HasSubstr("ダイヤ 3 はありません"));
}

// The arguments are well-formed and only the service's data shows that the operator is missing, so
// this is exit code 1 and not the 2 of a usage error.
TEST(CommandLine, AnUnknownOperatorIsAFailure) {
  TempDir dir;
  kestrune::testing::FakeOdptService service;
  testing::writeBytes(dir.path / "settings.json",
                      R"({"infoPageUrl": "http://x/", "endpoints": {"ODPTchallenge": {"baseUrl": ")" +
                          service.baseUrl() + R"(", "consumerKey": ")" + kestrune::testing::kTestKey + R"("}}})");
  const std::string settings = utf8(dir.path / "settings.json");
  process::Outcome unknown =
      run({"list", "odpt-railways", "ODPTchallenge", "odpt.Operator:Nowhere", "--settings", settings});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_THAT(unknown.err, HasSubstr("事業者 odpt.Operator:Nowhere は ODPTchallenge にありません")) << unknown.err;
  // The key is in the settings of this run, and error text is often copied into reports, so the
  // key must not appear in it.
  EXPECT_THAT(unknown.err, ::testing::Not(HasSubstr(kestrune::testing::kTestKey)));
  // The same settings with an operator the service has. This shows that the failure above came
  // from the operator and not from the connection or the key.
  process::Outcome known =
      run({"list", "odpt-railways", "ODPTchallenge", "odpt.Operator:TestRail", "--settings", settings});
  EXPECT_EQ(known.exitCode, 0) << known.err;
  EXPECT_THAT(known.out, HasSubstr("odpt.Railway:TestRail"));
}

// A part of a railway that the service's answer limit may have cut: the file is written and
// standard error names the railway, the calendar and the part.
TEST(CommandLine, APartAtTheServicesLimitIsWrittenAndNamedOnStandardError) {
  TempDir dir;
  kestrune::testing::FakeOdptService service(kestrune::testing::fixturePath("kappa_railways.json"));
  service.setAnswerLimit(5);
  testing::writeBytes(dir.path / "settings.json",
                      R"({"infoPageUrl": "http://x/", "endpoints": {"ODPTchallenge": {"baseUrl": ")" +
                          service.baseUrl() + R"(", "consumerKey": ")" + kestrune::testing::kTestKey +
                          R"(", "answerLimit": 5}}})");
  process::Outcome r =
      run({"fetch", "odpt", "--endpoint", "ODPTchallenge", "--railway", "odpt.Railway:Kappa.Busy", "--output", "OuDia",
           "--dir", utf8(dir.path), "--settings", utf8(dir.path / "settings.json")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("取得上限 (5 件) に達したため、繁忙線 (odpt.Railway:Kappa.Busy) の平日 "
                               "(odpt.Calendar:Weekday)・港方面・普通の列車が欠けている可能性があります\n"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr(kestrune::testing::kTestKey)));
  ASSERT_FALSE(r.out.empty());
  std::string path = r.out.substr(0, r.out.find_last_not_of("\r\n") + 1);
  EXPECT_TRUE(std::filesystem::exists(paths::fromUtf8(path))) << path;
}

// Progress on standard error as lines a person reads: the stages with their pages, each fetch.
TEST_F(SiteCommand, ProgressIsReadableLinesOnStandardError) {
  // A pause of 1 second over 4 station pages gives the estimate of about 4 seconds checked below.
  // The 1/4 counter starts anew with each stage, so it counts station pages and leaves out the
  // line page fetched before them.
  process::Outcome r = run(fetch("1"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, utf8(out / paths::fromUtf8("ekitanテスト線_20201017改正_20201017作成.json")) + "\n");
  EXPECT_THAT(r.err, HasSubstr("駅の一覧: 1 ページ\n"));
  EXPECT_THAT(r.err, HasSubstr("駅の時刻表: 4 ページ (約 4 秒)\n"));
  EXPECT_THAT(r.err, HasSubstr("取得 1/4 " + site.baseUrl() + "/timetable/railway/station/s1"));
  EXPECT_THAT(r.err, HasSubstr("列車の時刻表: "));
  EXPECT_THAT(r.err, HasSubstr("概要: 駅 4・ダイヤ 1"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("('")));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("){}")));
}

// A page's text that reaches standard error (here in the error about the page) shows its control
// characters as escapes.
TEST_F(SiteCommand, ControlCharactersFromThePageAreEscapedOnStandardError) {
  site.replace("line-L1.html",
               "<div class=\"link-wrap\"><dl><dt><a href=\"/x\">甲\x1b[2J\x07\xC2\x9B</a></dt></dl></div>");
  process::Outcome r = run(fetch("0"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("甲\\x1B[2J\\x07\\u009B")) << r.err;
  EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
}

// A run ended without any chance to tidy up (the window closed, the machine went down) leaves
// whole pages behind; the next run reads only the rest. `cache clear` empties the folder.
TEST_F(SiteCommand, ARunKilledHalfwayResumesAndCacheClearEmptiesTheCache) {
  // A whole run makes 11 requests: the line page, 4 stations, the style sheet and 5 trains. Only
  // the last 10 are kept in the cache, as the line page is asked for again on each run.
  process::Child program(testing::programPath(), fetch("1"));
  // Killed once the first train page has been asked for (line, 4 stations, style sheet, train).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The deadline keeps a program that never gets this far from hanging the test; the check for 7
  // requests after the loop then fails instead.
  while (site.hits().size() < 7 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  program.kill();
  const auto killed = site.hits();
  ASSERT_GE(killed.size(), 7u);
  // With all 11 requests made there would be nothing left to resume, and the checks below would
  // prove nothing.
  ASSERT_LT(killed.size(), 11u) << "the run ended before it was killed";
  EXPECT_TRUE(std::filesystem::is_empty(out));
  // The count is read from the folder and not fixed, because the kill may fall before or after the
  // seventh page is stored. Both 5 and 6 are possible when it comes right after that request.
  const size_t kept = cachedPages();
  EXPECT_GE(kept, 5u);  // at least the station pages and the style sheet

  process::Outcome resumed = run(fetch("1"));
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_THAT(resumed.err, HasSubstr("前回の取得から " + std::to_string(kept) + " ページを再利用しました\n"));
  const auto all = site.hits();
  // One request for the line page and one for each page not in the cache. With 5 pages kept that
  // is 1 + 5 = 6 requests, with 6 kept it is 5.
  ASSERT_EQ(all.size() - killed.size(), 1 + (10 - kept));
  EXPECT_EQ(all[killed.size()].target, "/timetable/railway/line/L1");
  // Stations and style sheet were stored before the kill, so after the line page only train pages
  // may be requested.
  for (size_t i = killed.size() + 1; i < all.size(); ++i)
    EXPECT_EQ(all[i].target.rfind("/timetable/railway/train?", 0), 0u) << all[i].target;
  EXPECT_EQ(cachedPages(), 10u);

  // The settings file has to be passed here too, as it is what names the cache folder to empty.
  process::Outcome cleared = run({"cache", "clear", "--settings", utf8(dir.path / "settings.json")});
  EXPECT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "");
  EXPECT_THAT(cleared.err, HasSubstr("10 ページ"));
  EXPECT_EQ(cachedPages(), 0u);

  // A value that is not a number of hours is a usage error, found before any request.
  const size_t before = site.hits().size();
  // The empty text counts as a wrong value and does not fall back to a default.
  for (const char* bad : {"-1", "x", "1h", ""}) {
    std::vector<std::string> args = fetch("1");
    args.insert(args.end(), {"--cache-age", bad});
    process::Outcome r = run(args);
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_THAT(r.err, HasSubstr("--cache-age")) << bad;
  }
  EXPECT_EQ(run({"cache", "empty"}).exitCode, 2);
  EXPECT_EQ(site.hits().size(), before);
}

TEST(CommandLine, VersionAndHelp) {
  process::Outcome v = run({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, std::string(kVersion) + "\n");
  process::Outcome h = run({"--help"});
  EXPECT_EQ(h.exitCode, 0);
  for (const char* word : {"convert", "fetch ekitan", "fetch odpt", "list ekitan-lines", "list odpt-railways",
                           "inspect", "--settings", "--dir", "--port", "--no-browser", "--browser", "使い方",
                           "終了コード", "cache clear", "--cache-age", "diagram FILE"})
    EXPECT_THAT(h.out, HasSubstr(word));
}

// Japanese names everywhere a user gives one: the record, --dir and --settings, all relative to
// the folder the program is started in, and the written file's own name.
TEST(CommandLine, JapaneseNamesAndRelativePathsFromTheCurrentFolder) {
  TempDir dir;
  // The folder and file names hold spaces as well, so an argument that is split or quoted wrongly
  // on its way to the program makes the run fail.
  const auto work = dir.path / paths::fromUtf8("作業 フォルダ");
  std::filesystem::create_directories(work / paths::fromUtf8("出力 先"));
  testing::writeBytes(work / paths::fromUtf8("記録 ①.json"), testing::readBytes(testing::fixture("small_record.json")));
  testing::writeBytes(work / paths::fromUtf8("設定～.json"), "{\"endpoints\": {}}");

  // All three paths are relative and work is the folder the program starts in, so they must be
  // resolved from there. The printed path is nevertheless the full one.
  process::Outcome r =
      run({"convert", "記録 ①.json", "--output", "json", "--dir", "出力 先", "--settings", "設定～.json"}, utf8(work));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto written =
      work / paths::fromUtf8("出力 先") / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.json");
  EXPECT_EQ(r.out, utf8(written) + "\n");  // UTF-8, also when the output is a pipe on Windows
  EXPECT_EQ(testing::readBytes(written), crlf(testing::readBytes(testing::fixture("small_record.expected.json"))));

  // An OuDiaSecond file under its Japanese name, read back by inspect.
  process::Outcome second = run({"convert", "記録 ①.json", "--output", "OuDiaSecond", "--dir", "出力 先"}, utf8(work));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out,
            utf8(written.parent_path() / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.oud2")) + "\n");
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
  // The program is copied to a folder of the test's own, because without --dir it writes next to
  // itself. Run from the build folder, it would leave its results there.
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

  // Neither --dir nor --settings is given and the starting folder is a different one, dir.path.
  // The file must still appear beside the program, so the current folder plays no part in the
  // default.
  process::Outcome r =
      process::run(program, {"convert", testing::fixture("small_record.json"), "--output", "json"}, utf8(dir.path));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto written = folder / paths::fromUtf8("jsonテスト線_20201001改正_20201017作成.json");
  EXPECT_EQ(r.out, utf8(written) + "\n");
  EXPECT_TRUE(std::filesystem::exists(written));

  // The failure is expected, as this settings.json has no endpoints. What counts is the path in
  // the message: it shows that the file beside the program was the one read.
  process::Outcome list = process::run(program, {"list", "odpt-operators", "ODPTchallenge"}, utf8(dir.path));
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_THAT(list.err, HasSubstr("設定ファイル: " + utf8(folder / "settings.json")));
}

}  // namespace
}  // namespace kestrune::shell
