// The page's line chooser lists and stage 1 (the line's stations).
#include "common/error.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

struct Lists : kestrune::testing::SiteTest {};

}  // namespace

TEST_F(Lists, LineListHasEveryLinkOfTheLinkAreaInPageOrder) {
  const std::vector<CodeAndText> lines = getLineList(config(), code("A1"));
  // The third link yields an empty code and still keeps its place in the list; its text keeps the
  // trailing space.
  EXPECT_THAT(lines, ElementsAre(CodeAndText{"L1", "テスト線"}, CodeAndText{"LP", "環状線"}, CodeAndText{"", "路線 "}));
  using kestrune::progress::StageId;
  EXPECT_THAT(reports.stages(), ElementsAre(Pair(StageId::siteList, 1)));
  EXPECT_EQ(site.hits()[0].target, "/timetable/railway/area/A1");
}

TEST_F(Lists, SectionListNamesSectionsMainSectionAndStations) {
  const SectionList sections = getSectionList(config(), code("L1"));
  EXPECT_THAT(sections.sections, ElementsAre(CodeAndText{"sec-1", "甲～乙"}, CodeAndText{"", "全区間"}));
  EXPECT_EQ(sections.mainSection, "甲～丁");
  EXPECT_THAT(sections.stations, ElementsAre("甲", "乙", "前", "丁"));
}

TEST_F(Lists, StationListTakesNameAndTimetableLinkOfEachEntry) {
  const Stations stations = getStationList(config(), code("L1"));
  ASSERT_EQ(stations.size(), 4u);
  EXPECT_EQ(stations[2].name, "前");
  EXPECT_THAT(stations[2].urls, ElementsAre(site.baseUrl() + "/timetable/railway/station/s3"));
  EXPECT_EQ(stations[2].loopStationIndex, std::nullopt);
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
    // The page holds one station with one link, so a case's href alone decides between a refusal
    // and the address read at index 0.
    site.replace("line-L1.html", R"(<div class="link-wrap"><dl><dt><a href="/x">甲</a></dt><dd><ul><li><a href=")" +
                                     c.href + R"(">t</a></li></ul></dd></dl></div>)");
    if (c.url.empty()) {
      // The refusal says that the link is outside the site without repeating a password from it;
      // SECRET1 occurs in the user-info case only.
      EXPECT_ERROR(
          getStationList(config(), code("L1")), ErrorKind::service,
          ::testing::AllOf(::testing::HasSubstr("サイトの外"), ::testing::Not(::testing::HasSubstr("SECRET1"))))
          << c.href;
    } else {
      // station/s3 resolves against the site's root, not against the line page's own folder, and
      // /a/../station/s3?x=1 loses its dot segment but keeps the query.
      const Stations out = getStationList(config(), code("L1"));
      EXPECT_THAT(out.at(0).urls, ElementsAre(c.url)) << c.href;
    }
  }
}

TEST_F(Lists, BrokenPagesFailWithoutPartialLists) {
  // The first link is good and the second has no href: the whole call fails instead of returning
  // the one line it could read.
  site.replace("area-A1.html", R"(<div class="link-wrap"><a href="/l/L1">A</a><a>B</a></div>)");
  EXPECT_THROW(getLineList(config(), code("A1")), Error);

  // There is a station link, but the link-wrap is empty; the call throws instead of returning the
  // stations alone.
  site.replace("line-L1.html", R"(<div class="link-wrap"></div><div class="list-area"><a href="/x/s">s</a></div>)");
  EXPECT_THROW(getSectionList(config(), code("L1")), Error);

  site.replace("line-LP.html",
               R"(<div class="link-wrap"><dl><dt><a href="/x">甲</a></dt><dd><p>no link</p></dd></dl></div>)");
  EXPECT_THROW(getStationList(config(), code("LP")), Error);
}

TEST_F(Lists, EmptyAreaGivesEmptyList) {
  // Unlike the bad link above, a page with no link-wrap at all is a valid answer: an area with no
  // lines.
  site.replace("area-A1.html", "<html><body><p>none</p></body></html>");
  EXPECT_TRUE(getLineList(config(), code("A1")).empty());
}

// A code reaches an address only as a SiteCode: one that would change the address is none.
TEST(SiteCodes, CodesThatWouldChangeTheAddressAreRefused) {
  // Slash, question mark, hash and percent sign would alter path, query, fragment or escapes.
  // SiteCode::of answers with no value, while the constructor throws and names the field it was
  // given.
  for (const char* text : {"", "L1/../A1", "L1?x=1", "L 1", "線", "L1#", "%2e"}) {
    EXPECT_FALSE(SiteCode::of(text)) << text;
    EXPECT_ERROR(SiteCode(text, "lineId"), ErrorKind::input, "不正な値です: lineId") << text;
  }
  EXPECT_EQ(SiteCode::of("Ab-9_z")->text(), "Ab-9_z");
}

TEST(SiteCodes, DatesAreDaysOfTheCalendar) {
  // Eight digits are not enough: 20210229 fails because 2021 is no leap year, 20201032 and
  // 20201301 have a day and a month out of range, and 00001017 has the year 0.
  for (const char* text : {"2020101", "2020-10-17", "20201017&x=1", "20210229", "20201032", "20201301", "00001017"}) {
    EXPECT_FALSE(SiteDate::of(text)) << text;
    EXPECT_ERROR(SiteDate(text, "inputDate"), ErrorKind::input, "不正な値です: inputDate") << text;
  }
  EXPECT_EQ(SiteDate::of("20240229")->text(), "20240229");
  EXPECT_EQ(SiteDate::of("20201017")->text(), "20201017");
}
