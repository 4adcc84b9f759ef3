// The page's line chooser lists and stage 1 (the line's stations).
#include "common/error.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

struct Lists : kestrune::testing::SiteTest {};

}  // namespace

TEST_F(Lists, LineListHasEveryLinkOfTheLinkAreaInPageOrder) {
  json::array lines = getLineList(config(), "A1");
  EXPECT_EQ(lines, json::parse(R"([["L1","テスト線"],["LP","環状線"],["","路線 "]])").as_array());
  using kestrune::progress::StageId;
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(StageId::siteList, 1)));
  EXPECT_EQ(site.hits()[0].target, "/timetable/railway/area/A1");
}

TEST_F(Lists, SectionListNamesSectionsMainSectionAndStations) {
  json::object sections = getSectionList(config(), "L1");
  EXPECT_EQ(
      json::serialize(sections),
      R"({"sectionList":[["sec-1","甲～乙"],["","全区間"]],"mainSection":"甲～丁","stationList":["甲","乙","前","丁"]})");
}

TEST_F(Lists, StationListTakesNameAndTimetableLinkOfEachEntry) {
  json::object railwayData{{"name", "テスト線"}, {"lineId", "L1"}};
  json::object out = getStationList(config(), railwayData);
  const json::array& stations = out.at("stations").as_array();
  ASSERT_EQ(stations.size(), 4u);
  EXPECT_EQ(json::serialize(stations[2]),
            R"({"name":"前","url":[")" + site.baseUrl() + R"(/timetable/railway/station/s3"]})");
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(kestrune::progress::StageId::siteLine, 1)));
}

// A station link is read against the site's base address; one that leaves the site (another
// scheme, host or port) or names a user is refused, and nothing is fetched from it.
TEST_F(Lists, StationLinksStayOnTheSite) {
  const std::string base = site.baseUrl();
  const std::string hostPort = base.substr(7);
  const struct {
    std::string href;
    std::string url;  // empty: refused
  } cases[] = {
      {"/timetable/railway/station/s3", base + "/timetable/railway/station/s3"},
      {"station/s3", base + "/station/s3"},
      {"/a/../station/s3?x=1", base + "/station/s3?x=1"},
      // Glued to the base address this would have named another host, with the base as user-info.
      {"@127.0.0.2:9/x", base + "/@127.0.0.2:9/x"},
      {"//127.0.0.2:9/x", ""},
      {"http://127.0.0.2/x", ""},
      {"https://" + hostPort + "/x", ""},
      {"http://127.0.0.1:9/x", ""},
      {"http://user:SECRET1@" + hostPort + "/x", ""},
      {"http://" + hostPort + "@127.0.0.2/x", ""},
  };
  for (const auto& c : cases) {
    site.replace("line-L1.html", R"(<div class="link-wrap"><dl><dt><a href="/x">甲</a></dt><dd><ul><li><a href=")" +
                                     c.href + R"(">t</a></li></ul></dd></dl></div>)");
    if (c.url.empty()) {
      EXPECT_ERROR(
          getStationList(config(), json::object{{"lineId", "L1"}}), ErrorKind::service,
          ::testing::AllOf(::testing::HasSubstr("サイトの外"), ::testing::Not(::testing::HasSubstr("SECRET1"))))
          << c.href;
    } else {
      const json::object out = getStationList(config(), json::object{{"lineId", "L1"}});
      EXPECT_EQ(out.at("stations").at(0).at("url").at(0).as_string(), c.url) << c.href;
    }
  }
}

TEST_F(Lists, BrokenPagesFailWithoutPartialLists) {
  site.replace("area-A1.html", R"(<div class="link-wrap"><a href="/l/L1">A</a><a>B</a></div>)");
  EXPECT_THROW(getLineList(config(), "A1"), Error);

  site.replace("line-L1.html", R"(<div class="link-wrap"></div><div class="list-area"><a href="/x/s">s</a></div>)");
  EXPECT_THROW(getSectionList(config(), "L1"), Error);

  site.replace("line-LP.html",
               R"(<div class="link-wrap"><dl><dt><a href="/x">甲</a></dt><dd><p>no link</p></dd></dl></div>)");
  EXPECT_THROW(getStationList(config(), json::object{{"lineId", "LP"}}), Error);
}

TEST_F(Lists, EmptyAreaGivesEmptyList) {
  site.replace("area-A1.html", "<html><body><p>none</p></body></html>");
  EXPECT_TRUE(getLineList(config(), "A1").empty());
}

TEST_F(Lists, CodesThatWouldChangeTheAddressAreRefusedBeforeAnyRequest) {
  for (const char* code : {"", "L1/../A1", "L1?x=1", "L 1", "線", "L1#", "%2e"}) {
    EXPECT_THROW(getLineList(config(), code), Error) << code;
    EXPECT_THROW(getSectionList(config(), code), Error) << code;
    EXPECT_THROW(getStationList(config(), json::object{{"lineId", code}}), Error) << code;
  }
  EXPECT_TRUE(site.hits().empty());
  EXPECT_NO_THROW(checkCode("Ab-9_z", "code"));
}
