// The GTFS source on the built program's command line: the lines of a feed and a line's fetch,
// from a folder and from a zip; the written file read back by inspect and the diagram; failures
// that exit 1 and write nothing.
#include "../gtfs/feed_files.h"
#include "shell_test_support.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

process::Outcome run(const std::vector<std::string>& args) { return process::run(testing::programPath(), args, {}); }

std::string utf8(const fs::path& p) { return paths::toUtf8(p); }

const fs::path kFeedFolder = fs::path(KESTRUNE_FIXTURES) / "gtfs" / "basic";

// The fixture feed in a folder and as a zip of the test's own (its files under a top folder, as
// a zip made of a folder holds them).
class GtfsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrune::testing::FeedFiles files;
    for (const auto& e : fs::directory_iterator(kFeedFolder))
      files[utf8(e.path().filename())] = testing::readBytes(e.path());
    kestrune::testing::writeZip(scratch.at("フィード.zip"), files, "basic/");
    testing::writeBytes(settings.at("settings.json"), "{}");
  }
  std::vector<std::pair<const char*, std::string>> feeds() const {
    return {{"folder", utf8(kFeedFolder)}, {"zip", utf8(scratch.at("フィード.zip"))}};
  }
  process::Outcome fetch(const std::string& feed, std::vector<std::string> more) {
    std::vector<std::string> args{
        "--settings", utf8(settings.at("settings.json")), "--dir", utf8(out.path), "fetch", "gtfs", "--feed", feed};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }

  testing::TempDir scratch, settings, out;
};

TEST_F(GtfsCommand, ListsTheLinesOfAFolderOrAZip) {
  const auto expected = boost::json::parse(R"([["L1","中央線",["R1","R2"],4],["R3","港線",["R3"],1]])");
  for (const auto& [what, feed] : feeds()) {
    SCOPED_TRACE(what);
    const process::Outcome r = run({"list", "gtfs-lines", feed});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(boost::json::parse(r.out), expected);
  }
}

// One dia per date, in the file's header the feed's publisher and dates; inspect and the diagram
// read the file back.
TEST_F(GtfsCommand, FetchWritesAFileThatInspectAndTheDiagramRead) {
  for (const auto& [what, feed] : feeds()) {
    SCOPED_TRACE(what);
    const process::Outcome r =
        fetch(feed, {"--line", "L1", "--date", "20240415", "--date", "20240420", "--output", "OuDiaSecond"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("路線「中央線」: 列車 4 本"));
    const std::string file = r.out.substr(0, r.out.size() - 1);
    ASSERT_TRUE(fs::exists(paths::fromUtf8(file))) << r.out;
    // Named by the start of the feed's calendars (改正) and the first date asked for.
    EXPECT_EQ(paths::fromUtf8(file).filename(), paths::fromUtf8("gtfs中央線_20240401改正_20240415作成.oud2"));
    EXPECT_THAT(testing::readBytes(paths::fromUtf8(file)), HasSubstr("GTFS: テスト交通株式会社"));

    const process::Outcome summary = run({"inspect", "--summary", file});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("駅: 4"));
    EXPECT_THAT(summary.out, HasSubstr("2024-04-15(月): 下り 4 本, 上り 1 本"));
    EXPECT_THAT(summary.out, HasSubstr("2024-04-20(土): 下り 1 本, 上り 0 本"));

    const process::Outcome svg = run({"diagram", file, "--dia", "1"});
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    EXPECT_THAT(svg.out, ::testing::StartsWith("<svg"));
    EXPECT_THAT(svg.out, HasSubstr("市役所前"));
    fs::remove(paths::fromUtf8(file));
  }
}

TEST_F(GtfsCommand, FailuresExitNonZeroAndWriteNothing) {
  const std::string zip = utf8(scratch.at("フィード.zip"));
  testing::writeBytes(scratch.at("broken.zip"), "PK not really");
  struct Case {
    const char* what;
    std::string feed;
    std::vector<std::string> args;
    int exit;
    std::string message;
  } cases[] = {
      {"a line the feed lacks", zip, {"--line", "L9", "--date", "20240415"}, 1, "フィードに路線「L9」がありません"},
      {"a date without trips", zip, {"--line", "L1", "--date", "20250101"}, 1, "2025-01-01(水) に運行する"},
      {"a feed that is not there",
       utf8(scratch.at("none.zip")),
       {"--line", "L1", "--date", "20240415"},
       1,
       "フィードがありません"},
      {"a zip that is none",
       utf8(scratch.at("broken.zip")),
       {"--line", "L1", "--date", "20240415"},
       1,
       "ファイルエラー: "},
      {"a day that is no day", zip, {"--line", "L1", "--date", "20240230"}, 2, "--date"},
      {"no date", zip, {"--line", "L1"}, 2, "--date を指定してください"},
      {"no line", zip, {"--date", "20240415"}, 2, "--line を指定してください"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", "OuDiaSecond"});
    const process::Outcome r = fetch(c.feed, args);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_TRUE(out.names().empty());
  }
  const process::Outcome list = run({"list", "gtfs-lines", utf8(scratch.at("broken.zip"))});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.out, "");
}

}  // namespace
}  // namespace kestrune::shell
