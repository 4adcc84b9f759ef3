// The GTFS entry of the source table: its parameters are checked before the feed is read, and a
// run that fails writes nothing.
#include "app/app.h"
#include "app/driver.h"
#include "common/error.h"
#include "shell_test_support.h"

#include "support/expect_error.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;

TEST(GtfsSource, ItsParametersAreCheckedBeforeTheFeedIsRead) {
  testing::TempDir dir;
  App app(Settings{}, paths::toUtf8(dir.path));  // no page: no uploads
  ConversionOptions options;
  options.failureOut = nullptr;
  const std::string feed = std::string(KESTRUNE_FIXTURES) + "/gtfs/basic";
  // Apart from the case that leaves the feed out, each row has one fault. In the row with both
  // keys, "F" is no real feed, yet the error must be about giving both, so that check has to come
  // before the feed is opened. In the last row 20240415 is valid and 20240431 is not, as April has
  // 30 days, so checking the first date alone would not do.
  struct Case {
    const char* what;
    std::string params;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {"no feed", R"({"lineId": "L1", "dates": ["20240415"]})", ErrorKind::input, "sourceParams に feed がありません"},
      {"a feed and an upload", R"({"feed": "F", "upload": "U", "lineId": "L1", "dates": ["20240415"]})",
       ErrorKind::input, "feed か upload のどちらか一方"},
      {"an upload where no page runs", R"({"upload": "0123", "lineId": "L1", "dates": ["20240415"]})", ErrorKind::input,
       "ページから受け取ったファイルはありません"},
      {"an empty line", R"({"feed": "FEED", "lineId": "", "dates": ["20240415"]})", ErrorKind::input,
       "lineId が空です"},
      {"no date in the list", R"({"feed": "FEED", "lineId": "L1", "dates": []})", ErrorKind::input,
       "dates に日付がありません"},
      {"a date that is a number", R"({"feed": "FEED", "lineId": "L1", "dates": [20240415]})", ErrorKind::input,
       "dates は日付 (YYYYMMDD) のリストです"},
      {"a day that is no day", R"({"feed": "FEED", "lineId": "L1", "dates": ["20240415", "20240431"]})",
       ErrorKind::input, "20240431"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boost::json::value params = boost::json::parse(c.params);
    // The path goes in after parsing, so it needs no JSON escaping. "F" stays as it is, and a row
    // without a feed gives a null pointer and is skipped.
    if (const auto* f = params.as_object().if_contains("feed"); f && *f == "FEED") params.as_object()["feed"] = feed;
    EXPECT_ERROR(runConversionWithResult(app, "gtfs", params, "json", nullptr, options), c.kind, HasSubstr(c.message));
    // All rows share this folder, so the run that succeeds and writes a file must come after the
    // loop.
    EXPECT_TRUE(dir.names().empty());
  }
  // One date may be given as a text.
  const boost::json::object one{{"feed", feed}, {"lineId", "R3"}, {"dates", "20240415"}};
  const auto result = runConversionWithResult(app, "gtfs", one, "json", nullptr, options);
  ASSERT_TRUE(result.has_value());
  // 20240415 was a Monday, hence 月 in the written date.
  EXPECT_THAT(testing::readBytes(paths::fromUtf8(result->path)), HasSubstr("2024-04-15(月)"));
}

}  // namespace
}  // namespace kestrune::shell
