// The command line checks what it is given before it fetches or writes anything: wrong values
// are usage errors (exit 2) in words that say what to give instead.
#include "cli_site_command.h"
#include "shell_test_support.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <regex>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

process::Outcome run(const std::vector<std::string>& args) { return process::run(testing::programPath(), args); }
std::string utf8(const std::filesystem::path& p) { return paths::toUtf8(p); }

// Every case is refused at start: the fake site is never asked and no file is written.
TEST_F(SiteCommand, WrongValuesAreRefusedBeforeAnythingIsFetched) {
  const std::string settings = utf8(dir.path / "settings.json");
  const std::string record = testing::fixture("small_record.json");
  // changes holds option names and values in turn. A name that fetch() already gives has its value
  // replaced in place, because an option given twice is refused for that alone, as the --output
  // case below shows. {"--date", "20240230"} turns 20201017 into 20240230 and leaves the rest as
  // it was, so the date is the one thing to refuse.
  auto siteRun = [&](std::vector<std::string> changes) {
    std::vector<std::string> args = fetch("1");
    for (size_t i = 0; i + 1 < changes.size(); i += 2) {
      auto it = std::find(args.begin(), args.end(), changes[i]);
      if (it == args.end()) {
        args.push_back(changes[i]);
        args.push_back(changes[i + 1]);
      } else {
        *(it + 1) = changes[i + 1];
      }
    }
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"convert", record, "--output", "json", "--output", "OuDia", "--dir", utf8(out)},
       "--output は 1 回だけ指定してください"},
      {siteRun({"--date", "20240230"}), "--date: 日付は YYYYMMDD の 8 桁で、暦にある日です (受け取った値: 20240230"},
      {siteRun({"--date", "20230229"}), "暦にある日です"},
      {siteRun({"--line-name", ""}), "--line-name が空です"},
      {siteRun({"--line-name", "\u3000"}), "--line-name が空です"},
      {siteRun({"--line-id", "L1?x=1"}), "--line-id: 路線コードは英数字と - _ です"},
      // A folder whose parent exists is made (CommandLine.DirMakesItsFolderOrIsRefusedAtStart).
      {siteRun({"--dir", utf8(dir.path / "missing" / "deeper")}),
       "--dir のフォルダーがありません: " + utf8(dir.path / "missing" / "deeper")},
      {siteRun({"--settings", utf8(dir.path / "missing.json")}),
       "--settings のファイルがありません: " + utf8(dir.path / "missing.json")},
      {{"fetch", "odpt", "--endpoint", "ODPTcenter", "--railway", "本線", "--output", "json", "--settings", settings},
       "--railway: 路線の ID は odpt.Railway:事業者.路線 の形です (受け取った値: 本線)"},
      {{"list", "ekitan-lines", "abc", "--settings", settings}, "エリアコードは数字です (受け取った値: abc)"},
      {{"list", "ekitan-sections", "L1/../x", "--settings", settings}, "路線コードは英数字と - _ です"},
      {{"list", "odpt-operators", "ODPTfoo", "--settings", settings},
       "ENDPOINT は ODPTchallenge か ODPTcenter です (受け取った値: ODPTfoo)"},
      {{"list", "odpt-railways", "ODPTfoo", "odpt.Operator:X", "--settings", settings}, "ENDPOINT は"},
      {{"cache", "clear", "extra", "--settings", settings}, "余分な引数です: extra"},
      {{"inspect", "--summary", "--rewrite", record}, "--summary と --rewrite は一緒に使えません"},
      {{"--settings", utf8(dir.path / "missing.json"), "--no-browser", "--port", "0"},
       "--settings のファイルがありません"},
      {{"--dir", utf8(dir.path / "missing" / "deeper"), "--no-browser", "--port", "0"},
       "--dir のフォルダーがありません"},
  };
  for (const auto& c : cases) {
    process::Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "") << c.err;
  }
  // Looked at once after the loop: hits and files gather over all the cases, so a single request
  // to the fake site or a single file left in out by any case fails here.
  EXPECT_TRUE(site.hits().empty());
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Codes typed with an input method's full-width digits reach the site as ASCII.
TEST_F(SiteCommand, FullWidthCodesAreReadAsASCII) {
  // Area 41 gets the page of area A1, so the list has a line to print once ４１ is asked for as 41.
  site.replace("area-41.html", kestrune::testing::FakeSite::fixture("area-A1.html"));
  process::Outcome lines = run({"list", "ekitan-lines", "４１", "--settings", utf8(dir.path / "settings.json")});
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  EXPECT_THAT(lines.out, HasSubstr("テスト線"));

  std::vector<std::string> args = fetch("1");
  // A value stands right after its option's name, so args[i + 1] is overwritten, and the loop's
  // bound keeps that index inside the list. The letter Ｌ is full-width too, not just the digits.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--line-id") args[i + 1] = "Ｌ１";
    if (args[i] == "--date") args[i + 1] = "２０２０１０１７";
  }
  process::Outcome r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both runs asked the same site, so the list's page comes first and the fetch's pages follow;
  // the size check guards the two fixed indexes.
  const auto hits = site.hits();
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].target, "/timetable/railway/area/41");
  EXPECT_EQ(hits[1].target, "/timetable/railway/line/L1");
  for (size_t i = 2; i < hits.size(); ++i) {
    if (hits[i].target.find("dt=") != std::string::npos) {
      EXPECT_THAT(hits[i].target, HasSubstr("dt=20201017"));
    }
  }
}

// A file cut short is read as far as it goes, with a warning and a failing exit code; a whole
// file reads with neither.
TEST(CommandLine, InspectWarnsOfAFileCutShort) {
  testing::TempDir dir;
  const std::string whole = testing::readBytes(std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2");
  const size_t cut = whole.find("Ressya.");
  ASSERT_NE(cut, std::string::npos);
  // "Ressya." is 7 bytes, so cut + 9 keeps it and the two bytes after it: the file ends with that
  // block opened and not closed. It is the last name in the path the warning must give.
  testing::writeBytes(dir.path / "cut.oud2", whole.substr(0, cut + 9));
  for (const char* mode : {"--summary", "--rewrite"}) {
    process::Outcome r = run({"inspect", mode, utf8(dir.path / "cut.oud2")});
    EXPECT_EQ(r.exitCode, 1) << mode;
    EXPECT_THAT(r.err, HasSubstr("警告: ファイルが途中で終わっています")) << mode;
    EXPECT_THAT(r.err, HasSubstr("Rosen > Dia > Kudari > Ressya")) << mode;
    EXPECT_NE(r.out, "") << mode;  // what could be read is shown
  }
  // The same file uncut, to show that the warning and the exit code 1 come from the cut and not
  // from the fixture.
  process::Outcome ok = run({"inspect", "--summary", std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_THAT(ok.err, Not(HasSubstr("警告")));
}

// --rewrite gives every line back as it was, blanks at a value's end included.
TEST(CommandLine, InspectRewriteKeepsBlanksAtTheEndOfValues) {
  testing::TempDir dir;
  std::string text = testing::readBytes(std::string(KESTRUNE_FIXTURES) + "/oudia/line.oud2");
  const size_t at = text.find("Rosenmei=東西線");
  // Needed before the insert: npos + 18 (the UTF-8 bytes of name and value) would wrap round to
  // 17, and the blanks would land near the file's start.
  ASSERT_NE(at, std::string::npos);
  text.insert(at + std::string("Rosenmei=東西線").size(), " \t\u3000");
  testing::writeBytes(dir.path / "blanks.oud2", text);
  process::Outcome r = run({"inspect", "--rewrite", utf8(dir.path / "blanks.oud2")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The line break on each side pins the whole line, so a value that lost its blanks or gained
  // others fails.
  EXPECT_THAT(r.out, HasSubstr("\nRosenmei=東西線 \t\u3000\n"));
}

}  // namespace
}  // namespace kestrune::shell

namespace kestrune::shell {
namespace {

// The summary counts the trains the file holds: a train whose type changes on the way is two
// trains in the file when the option splits it, and the summary says so.
TEST(CommandLine, TheSummaryCountsTheTrainsWritten) {
  testing::TempDir dir;
  boost::json::object record =
      boost::json::parse(testing::readBytes(testing::fixture("small_record.json"))).as_object();
  record["stations"].as_array().push_back({{"name", "丙"}, {"url", boost::json::array{"https://site.example/st/3"}}});
  record["types"].as_object()["快速"] = {{"class", boost::json::array{}}, {"short", "快"}, {"colorCode", "#ff0000"}};
  // A reference into record, down to the stops of the first train in the first group, so the edits
  // below change what is serialized.
  auto& stops =
      record["trains"].as_object().begin()->value().as_object().begin()->value().as_object()["timetable"].as_array();
  // The train now runs on from its second stop, which therefore gets a departure; the added stop
  // has null there because the train ends at it.
  stops[1].as_object()["dep"] = "06:11";
  // A copy, not a reference, since push_back may move the array's elements. Fields not set below
  // stay as they are at the second stop.
  boost::json::object last = stops[1].as_object();
  last["name"] = "丙";
  last["arr"] = "06:20";
  last["dep"] = nullptr;
  last["type"] = "快速";
  stops.push_back(last);
  testing::writeBytes(dir.path / "record.json", boost::json::serialize(record));
  // The first case gives no options file and expects the split, one train becoming 2; this file
  // turns the split off and leaves 1.
  testing::writeBytes(dir.path / "whole.json", R"({"typeChangeSeparate": false})");
  std::filesystem::create_directories(dir.path / "out");

  struct Case {
    std::vector<std::string> extra;
    std::string summary;
    size_t trainsInFile;
  } cases[] = {
      {{},
       "列車 2 本 (20201001改正: 下り 2 本、上り 0 本)。種別が変わる駅などで列車を分けたため、元の列車より 1 "
       "本多くなっています\n",
       2},
      {{"--options", utf8(dir.path / "whole.json")}, "列車 1 本 (20201001改正: 下り 1 本、上り 0 本)\n", 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", utf8(dir.path / "record.json"), "--output", "OuDiaSecond",
                                     "--dir",   utf8(dir.path / "out")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    process::Outcome r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.summary));
    const std::string file = testing::readBytes(paths::fromUtf8(r.out.substr(0, r.out.size() - 1)));
    size_t trains = 0;
    // Counts the lines that are exactly "Ressya." in a file with CRLF line ends; the \n in front
    // keeps a longer name with the same ending from matching. ++at steps past each hit, or find
    // would return the same place for ever.
    for (size_t at = 0; (at = file.find("\nRessya.\r", at)) != std::string::npos; ++at) ++trains;
    EXPECT_EQ(trains, c.trainsInFile);
  }
}

}  // namespace
}  // namespace kestrune::shell
