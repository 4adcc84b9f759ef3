// The site source end to end: the driver's source "ekitan" and the page's line chooser, against
// the fake timetable site.
#include "../sitescrape/fake_site.h"
#include "app/driver.h"
#include "app/settings.h"
#include "app/source_calls.h"
#include "app/summary.h"
#include "common/error.h"
#include "model/json_form.h"
#include "oudia/oud_text.h"
#include "source_fixture.h"
#include "sources/site/waiter.h"
#include "support/expect_error.h"
#include "support/json_keys.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
using kestrune::testing::FakeSite;
using kestrune::testing::keys;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs whole conversions and the line chooser's calls against a local fake site, then checks the
// written files, the page's error texts and the number of requests. Each test starts with the
// settings pointing at the fixture's own site. A test that needs damaged pages starts another site
// and points the settings there, so the settings decide which server the next call reads.
class EkitanSource : public testing::AppTest {
 protected:
  void SetUp() override { app.setSettings(testing::siteSettings(site.baseUrl())); }

  // The three parameters a conversion from this source is given here. The fixed date keeps the
  // output predictable: 20201017 stands in the expected file name.
  static json::object line(const char* name, const char* id) {
    return {{"lineName", name}, {"lineId", id}, {"inputDate", "20201017"}};
  }

  FakeSite site;
};

TEST_F(EkitanSource, JsonOutputIsTheWholeRecordWithDirections) {
  auto path = runConversion(app, "ekitan", line("テスト線", "L1"), "json", json::object{});
  ASSERT_TRUE(path);
  EXPECT_THAT(dir.names(), ElementsAre("ekitanテスト線_20201017改正_20201017作成.json"));

  const std::string bytes = testing::readBytes(*path);
  json::object record = json::parse(bytes).as_object();
  EXPECT_THAT(keys(record),
              ElementsAre("railwayData", "stations", "trainURLList", "stationTimeList", "types", "trains"));
  // The typed record reads the site's record and writes it back byte for byte.
  EXPECT_EQ(model::write(model::read(bytes)), unicode::replaceAll(bytes, "\r\n", "\n"));
  EXPECT_THAT(keys(record.at("railwayData").as_object()),
              ElementsAre("改正日", "データ作成日", "入力", "データ取得元", "注意事項", "created", "name", "lineId",
                          "inputDate", "ascendingDirectionName", "descendingDirectionName"));
  EXPECT_EQ(record.at("railwayData").at("データ取得元"), "駅探");

  // Trains may also stop at stations outside this line. The set separates the two kinds, since
  // only stops at the line's own stations must carry a direction.
  std::set<std::string> names;
  for (auto& s : record.at("stations").as_array()) names.insert(std::string(s.at("name").as_string()));
  int onLine = 0;
  for (auto& [dia, trains] : record.at("trains").as_object())
    for (auto& [key, train] : trains.as_object())
      for (auto& stop : train.at("timetable").as_array()) {
        // Stands before the skip below, so it holds for stops outside the line too.
        EXPECT_FALSE(stop.as_object().contains("stationDirection"));
        if (!names.count(std::string(stop.at("name").as_string()))) continue;
        ++onLine;
        const json::value& d = stop.at("direction");
        EXPECT_TRUE(d == "DN" || d == "UP") << key;
      }
  // Guards against an empty pass: if no stop's name matched a station, the loop would skip them
  // all and check no direction.
  EXPECT_EQ(onLine, 14);
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
}

// Every output of a plain line and of a loop line, byte for byte, with its conversion summary. The
// expected JSON names the fake site's address (which changes from run to run) as "{site}".
TEST_F(EkitanSource, EveryOutputIsTheExpectedFile) {
  struct Case {
    const char* file;  // in tests/fixtures/site/expected
    json::object params;
    const char* output;
  };
  // A loop line needs two more parameters: the station where the loop is cut open and a second one
  // further along it.
  json::object loop = line("環状線", "LP");
  loop["loopStation"] = "環A";
  loop["loopStationPos"] = "環D";
  const Case cases[] = {
      {"L1.json", line("テスト線", "L1"), "json"},
      {"L1.oud", line("テスト線", "L1"), "OuDia"},
      {"L1.oud2", line("テスト線", "L1"), "OuDiaSecond"},
      {"LP.json", loop, "json"},
      {"LP.oud", loop, "OuDia"},
      {"LP.oud2", loop, "OuDiaSecond"},
  };
  const std::string expected = std::string(KESTRUNE_FIXTURES) + "/site/expected/";
  for (const auto& c : cases) {
    auto result = runConversionWithResult(app, "ekitan", c.params, c.output, json::object{});
    ASSERT_TRUE(result) << c.file;
    const std::string bytes = unicode::replaceAll(testing::readBytes(result->path), site.baseUrl(), "{site}");
    EXPECT_EQ(bytes, testing::readBytes(expected + c.file)) << c.file;
    EXPECT_EQ(summaryText(result->summary), testing::readBytes(expected + c.file + ".summary.txt")) << c.file;
  }
}

TEST_F(EkitanSource, OuDiaSecondFileReadsBack) {
  struct Case {
    json::object params;
    std::vector<std::string> stations;
  };
  json::object loop = line("環状線", "LP");
  loop["loopStation"] = "環A";
  loop["loopStationPos"] = "環D";
  // The loop comes back to its first station, and that second 環A is written as 環A(2) to keep the
  // names apart.
  const Case cases[] = {
      {line("テスト線", "L1"), {"甲", "乙", "前", "丁"}},
      {loop, {"環A", "環B", "環C", "環D", "環A(2)"}},
  };
  for (const auto& c : cases) {
    auto path = runConversion(app, "ekitan", c.params, "OuDiaSecond", json::object{});
    ASSERT_TRUE(path);
    const std::string text = testing::oud2Text(*path);
    ASSERT_FALSE(text.empty());
    auto tree = oudia::fromOud(text);
    ASSERT_TRUE(tree);
    // Parsing and writing again must give the same text, so the reader neither loses nor reorders
    // anything that the writer put there.
    EXPECT_EQ(oudia::toOud(*tree, 2), text);
    EXPECT_THAT(text, HasSubstr("FileType=OuDiaSecond.1.09"));
    // The line feed makes the match cover the whole name: without it "Ekimei=環A" would also be
    // found in "Ekimei=環A(2)".
    for (const auto& s : c.stations) EXPECT_THAT(text, HasSubstr("Ekimei=" + s + "\n")) << s;
  }
  // Both cases write into the same folder, one file each.
  EXPECT_EQ(dir.names().size(), 2u);
}

TEST_F(EkitanSource, BadPagesEndTheConversionWithAnErrorAndNoFile) {
  // Changes the first occurrence only. A fixture that no longer holds the text fails the
  // expectation, and replace then throws for the position npos, so a case cannot run on an
  // unchanged page by mistake.
  auto edit = [](const std::string& file, const std::string& from, const std::string& to) {
    std::string page = FakeSite::fixture(file);
    auto at = page.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return page.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string file;
    std::string html;
  };
  const Case cases[] = {
      {"missing title", "train-1-C-103.html", edit("train-1-C-103.html", "ek-onetrain-title-inner", "title")},
      {"row without cells", "train-1-C-103.html",
       edit("train-1-C-103.html", R"(<td class="td-platform"></td><td class="td-dep-and-arr-time">07:10発</td>)", "")},
      {"data-tx with one dash", "station-s2.html",
       edit("station-s2.html", R"(data-tx="1-C-103")", R"(data-tx="C-103")")},
  };
  for (const auto& c : cases) {
    // A new site for each case, so that one case's damaged page is not served to the next.
    FakeSite broken;
    broken.replace(c.file, c.html);
    app.setSettings(testing::siteSettings(broken.baseUrl()));
    // A fresh page for each case as well; otherwise the count of one error below would include
    // those of earlier cases.
    testing::PageScope page{app};
    EXPECT_THROW(getTrainData(app, "ekitan", line("テスト線", "L1"), "json", json::object{}), Error) << c.name;
    auto errors = page.page->texts("jsSetError");
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_THAT(errors[0], HasSubstr("サービスエラー: ")) << c.name;
    EXPECT_TRUE(dir.names().empty()) << c.name;
    EXPECT_FALSE(app.conversionRunning());
  }
}

TEST_F(EkitanSource, LineChooserListsFromTheSite) {
  progress::RecordingSink progress;
  // Area 41 is given the page of area A1, so the lookup finds lines only if the typed text is
  // reduced to "41".
  site.replace("area-41.html", kestrune::testing::FakeSite::fixture("area-A1.html"));
  // Typed as an input method gives it: full-width digits and a blank.
  EXPECT_EQ(json::serialize(getEkitanLineList(*app.settings(), app.siteFetcher(), progress, "４１\u3000")),
            R"([["L1","テスト線"],["LP","環状線"],["","路線 "]])");
  EXPECT_EQ(
      json::serialize(getEkitanSectionList(*app.settings(), app.siteFetcher(), progress, "L1")),
      R"({"sectionList":[["sec-1","甲～乙"],["","全区間"]],"mainSection":"甲～丁","stationList":["甲","乙","前","丁"]})");
  // An id that would lead to another path on the site is refused.
  EXPECT_THROW(getEkitanSectionList(*app.settings(), app.siteFetcher(), progress, "L1/../x"), Error);
  json::object badDate = line("テスト線", "L1");
  badDate["inputDate"] = "2020-10-17";
  EXPECT_ERROR(getTrainData(app, "ekitan", badDate, "json", json::object{}), ErrorKind::input,
               HasSubstr("日付は YYYYMMDD"));
  // One area page and one line page. The refused id and the malformed date added no request, so
  // both were rejected before anything was fetched.
  EXPECT_EQ(site.hits().size(), 2u);
  // Both pages read are reported to the sink the calls were handed.
  int fetched = 0;
  for (const auto& e : progress.events) fetched += std::holds_alternative<progress::Fetched>(e);
  EXPECT_EQ(fetched, 2);

  // Default settings hold no site address. This is a usage error, unlike the input error that the
  // bad date gives.
  app.setSettings(Settings{});
  // A missing site address.
  EXPECT_ERROR(getEkitanLineList(*app.settings(), app.siteFetcher(), progress, "41"), ErrorKind::usage, ::testing::_);
}

}  // namespace
}  // namespace kestrune::shell
