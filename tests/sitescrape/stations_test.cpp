// Stage 2: station timetables, types, colours and the revision date.
#include "common/error.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
using ::testing::ElementsAre;
using ::testing::Pair;

// Checks how station timetable pages become tables of train addresses, departures, train types and
// a revision date. The text helpers are tried first on literal input: splitting a train's tx,
// shortening a type name, finding colours in style lines and padding dates. StationStage then runs
// getTrainByStation against the fake site, whose pages a test may replace before the call.
// Malformed input has to end in an Error, not in a partial table.
TEST(SplitTrainTx, NumberIsEverythingAfterTheSecondDash) {
  struct Case {
    const char* tx;
    const char* number;
    const char* index;
  };
  // The index starts after the first dash and the number after the second, so later dashes stay
  // inside both: "A-B-C-D" gives index "B-C-D" and number "C-D". An empty number is accepted, as
  // "1-2-" shows.
  const Case cases[] = {
      {"A-B-C", "C", "B-C"},
      {"A-B-C-D", "C-D", "B-C-D"},
      {"1-2-", "", "2-"},
      {"--", "", "-"},
  };
  for (const auto& c : cases) {
    TrainTx tx = splitTrainTx(c.tx);
    EXPECT_EQ(tx.number, c.number) << c.tx;
    EXPECT_EQ(tx.index, c.index) << c.tx;
  }
  // Fewer than two dashes is an error, since no number could be cut out.
  for (const char* bad : {"A-B", "AB", ""}) EXPECT_THROW(splitTrainTx(bad), Error) << bad;
}

TEST(ShortTypeName, TextBeforeTheBracketWithoutOpeningBrackets) {
  // The text is cut at the first closing bracket and then loses its opening ones: "[[特]]急" becomes
  // "[[特" and then "特". Without a closing bracket the whole text is kept, so "[普" gives "普".
  const std::pair<const char*, const char*> cases[] = {
      {"[快]東京", "快"}, {"快速東京", "快速東京"}, {"[[特]]急", "特"}, {"]東京", ""}, {"[普", "普"}};
  for (auto [in, out] : cases) EXPECT_EQ(shortTypeName(in), out) << in;
}

TEST(AssignTypeColors, TakesTheColourOnTheLineAfterTheClassRule) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* expected;
  };
  // A value counts only on the line directly after a matching rule, and only as # with three or
  // six ASCII hex digits. A named colour doesn't end the search: after "color: red;" the later
  // rule still supplies #123456. The class must match whole, so .locals and .local-x don't count
  // for local.
  const Case cases[] = {
      {"important", {".local .means-text {", "  color: #E60012 !important;"}, "#E60012"},
      {"short form", {".local .means-text {", "color:#abc;"}, "#abc"},
      {"longer property", {".local .means-text {", "background-color: #fff;"}, "#fff"},
      {"named colour, later rule",
       {".local .means-text {", "color: red;", ".x .local .means-text", "color: #123456 ;"},
       "#123456"},
      {"named colour only", {".local .means-text {", "color: red;"}, "#000000"},
      {"rule on the last line", {"a{}", ".local .means-text"}, "#000000"},
      {"colour on the same line", {".local .means-text { color: #111111; }", "}"}, "#000000"},
      {"other class", {".locals .means-text", "color:#222;", ".local-x .means-text", "color:#333;"}, "#000000"},
      {"second class", {".rapid .means-text", "color: #0A0B0C;"}, "#0A0B0C"},
      {"four digits", {".local .means-text", "color: #abcd;"}, "#000000"},
      {"full-width digits", {".local .means-text", "color: #１２３;"}, "#000000"},
      {"first match wins", {".local .means-text", "color:#010101;", ".local .means-text", "color:#020202;"}, "#010101"},
  };
  for (const auto& c : cases) {
    OrderedMap<TrainType> types;
    // The type has several classes, and a rule for one of them is enough: the "second class" case
    // matches through rapid alone.
    types["普通"] = TrainType{{"ek-train-link", "local", "rapid"}, "普", std::nullopt};
    // A type that has its colour keeps it.
    types["快速"] = TrainType{{"local"}, "快", "#FFFFFF"};
    assignTypeColors(types, c.lines);
    // A type for which no colour is found ends up with #000000 rather than staying empty.
    EXPECT_EQ(types.find("普通")->colorCode, c.expected) << c.name;
    EXPECT_EQ(types.find("快速")->colorCode, "#FFFFFF") << c.name;
  }
}

TEST(AssignTypeColors, AnExaminedLineThatIsNotUtf8Fails) {
  OrderedMap<TrainType> types;
  types["普通"] = TrainType{{"local"}, "普", std::nullopt};
  // The broken line stands before the matching rule, so it is reached while the colour is still
  // being looked for.
  EXPECT_THROW(assignTypeColors(types, {"a {", "\xff\xfe", ".local .means-text", "color:#abc;"}), Error);
}

TEST(RevisionDateDigits, PadsEveryPartToTwo) {
  // Month and day are zero-padded so that every date has eight digits: 2020-3-1 becomes 20200301.
  // Unpadded it would be 202031, which neither sorts nor compares properly with other dates.
  const std::pair<const char*, const char*> cases[] = {
      {"2020-3-1", "20200301"}, {"2020-10-16", "20201016"}, {"2020-03-01", "20200301"}};
  for (auto [in, out] : cases) EXPECT_EQ(revisionDateDigits(in), out) << in;
}

namespace {

struct StationStage : kestrune::testing::SiteTest {
  // Builds the station list from pairs of name and site code, with addresses under the fake site's
  // base URL so that the fetches reach it.
  Stations stations(const std::vector<std::pair<std::string, std::string>>& list) const {
    Stations out;
    for (auto& [name, code] : list)
      out.push_back(Station{name, {site.baseUrl() + "/timetable/railway/station/" + code}, std::nullopt});
    return out;
  }
  // The names matter as well as the codes: they become part of the departure keys, such as
  // "0700-甲-103".
  Stations line() const { return stations({{"甲", "s1"}, {"乙", "s2"}, {"前", "s3"}, {"丁", "s4"}}); }
};

// Gives the keys in the map's own iteration order, so an ElementsAre on the result checks order as
// well as content.
template <class T>
std::vector<std::string> keysOf(const OrderedMap<T>& map) {
  std::vector<std::string> out;
  for (const auto& [key, value] : map) out.push_back(key);
  return out;
}

// Joins type, destination and direction into one text, so that a single comparison covers a
// departure.
std::string shown(const StationTime& t) { return t.type + " " + t.destination + " " + std::to_string(t.direction); }

}  // namespace

TEST_F(StationStage, GathersTrainPagesDeparturesTypesAndDate) {
  const StationTables out = getTrainByStation(config(), line(), day("20201017"));

  // One entry per train index; the first station that lists it gives the address.
  const TrainUrlList& urls = out.trainURLList;
  EXPECT_THAT(keysOf(urls), ElementsAre("101", "103", "104", "102"));
  // One train number can hold several indexes, each with its own address; here 104 is listed as
  // both D-104 and E-104.
  EXPECT_THAT(keysOf(*urls.find("104")), ElementsAre("D-104", "E-104"));
  EXPECT_THAT(keysOf(*urls.find("101")), ElementsAre("A-101"));
  EXPECT_EQ(*urls.find("101")->find("A-101"),
            site.baseUrl() + "/timetable/railway/train?sf=s1&tx=1-A-101&dt=20201017&departure=");

  // Keys are time, station and train number, joined by dashes. Train 103 is 普通 at 甲 but 快速 at 前,
  // so the type belongs to the departure and not to the train.
  const OrderedMap<StationTime>& times = out.stationTimeList;
  EXPECT_EQ(times.size(), 11u);
  EXPECT_EQ(shown(*times.find("0700-甲-103")), "普通 丁 0");
  EXPECT_EQ(shown(*times.find("0720-前-103")), "快速 丁 0");
  EXPECT_EQ(shown(*times.find("0600-丁-102")), "快速 甲～先方 1");
  EXPECT_EQ(keysOf(times).front(), "0600-甲-101");

  EXPECT_THAT(keysOf(out.types), ElementsAre("普通", "快速"));
  const TrainType& local = *out.types.find("普通");
  EXPECT_THAT(local.classes, ElementsAre("ek-train-link", "local"));
  EXPECT_EQ(local.shortName, "普");
  EXPECT_EQ(local.colorCode, "#E60012");
  const TrainType& rapid = *out.types.find("快速");
  EXPECT_THAT(rapid.classes, ElementsAre("ek-train-link", "rapid"));
  EXPECT_EQ(rapid.shortName, "快");
  // The three-digit form is kept as written, not widened to six digits.
  EXPECT_EQ(rapid.colorCode, "#0a6");

  // The station pages carry 2020-10-17 and 2020-3-1: the latest is taken.
  EXPECT_EQ(out.created, "20201017");

  EXPECT_THAT(reports.stages(), ElementsAre(Pair(kestrune::progress::StageId::siteStations, 4)));
  EXPECT_EQ(reports.fetched().size(), 4u);
  // The requested day travels to the station page as the dt query parameter.
  EXPECT_EQ(site.hits()[0].target, "/timetable/railway/station/s1?dt=20201017");
}

TEST_F(StationStage, NoRevisionDateAnywhereFails) {
  // The replacement page has the timetable container but no date, and that alone must raise the
  // error instead of leaving an empty date.
  site.replace("station-s1.html", R"(<div class="tab-content-inner"></div>)");
  EXPECT_THROW(getTrainByStation(config(), stations({{"甲", "s1"}}), day("20201017")), Error);
}

TEST_F(StationStage, MalformedDeparturesFail) {
  // Every page below carries a valid date, so a missing date can't be the reason for a failure.
  const std::string date =
      R"(<div class="search-result-footer"><p class="date"><time datetime="2020-1-2"></time></p></div>)";
  // Type and destination sit on the list and the train's own attributes on its item, so each case
  // can leave out one of them.
  auto page = [&](const std::string& parentAttrs, const std::string& linkAttrs, const std::string& inner) {
    return date + R"(<div class="tab-content-inner"><ul )" + parentAttrs + "><li " + linkAttrs + ">" + inner +
           "</li></ul></div>";
  };
  const std::string parent = R"(data-tr-type="普通" data-dest="丁")";
  const std::string link = R"(class="ek-train-link local" data-sf="s1" data-departure="0600")";
  const std::string dest = R"(<span class="dest">[普]丁</span>)";
  struct Case {
    const char* name;
    std::string html;
  };
  // Each case spoils one thing. The last lacks the element with class dest, whose text "[普]丁"
  // holds the short name a newly met type needs.
  const Case cases[] = {
      {"one dash in data-tx", page(parent, link + R"( data-tx="1-101")", dest)},
      {"no data-sf", page(parent, R"(class="ek-train-link" data-departure="0600" data-tx="1-A-1")", dest)},
      {"no data-departure", page(parent, R"(class="ek-train-link" data-sf="s1" data-tx="1-A-1")", dest)},
      {"no data-tr-type", page(R"(data-dest="丁")", link + R"( data-tx="1-A-1")", dest)},
      {"no data-dest", page(R"(data-tr-type="普通")", link + R"( data-tx="1-A-1")", dest)},
      {"new type without dest", page(parent, link + R"( data-tx="1-A-1")", "<span>丁</span>")},
  };
  for (const auto& c : cases) {
    site.replace("station-s1.html", c.html);
    EXPECT_THROW(getTrainByStation(config(), stations({{"甲", "s1"}}), day("20201017")), Error) << c.name;
  }
  // The same parts put together completely must pass, which shows that the cases above fail for
  // their one defect and not for the shared markup.
  site.replace("station-s1.html", page(parent, link + R"( data-tx="1-A-1")", dest));
  EXPECT_NO_THROW(getTrainByStation(config(), stations({{"甲", "s1"}}), day("20201017")));
}
