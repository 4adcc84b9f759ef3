// The entity cache, group lookups, the fallback and the follow-up queries.
#include "opendata/api.h"
#include "test_support.h"

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::kTestKey;

namespace {

class ApiTest : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override {
    OdptTest::SetUp();
    service = startService();
    ep = std::make_unique<endpoint>(service->baseUrl(), kTestKey);
  }
  std::string titleOf(const Entity& e) { return std::string(e->at("odpt:stationTitle").at("ja").as_string()); }

  std::unique_ptr<kestrune::testing::FakeOdptService> service;
  std::unique_ptr<endpoint> ep;
};

TEST(EntityIds, DataTypeAndNameParts) {
  EXPECT_EQ(dataTypeOf("odpt.Station:TestRail.Main.Aoyama"), "Station");
  EXPECT_EQ(dataTypeOf("odpt.TrainTimetable:A.B.1:v2"), "TrainTimetable");
  EXPECT_EQ(namePartsOf("odpt.TrainTimetable:A.B.1:v2"), (std::vector<std::string>{"A", "B", "1"}));
  EXPECT_EQ(namePartsOf("odpt.Operator:TestRail"), std::vector<std::string>{"TestRail"});
}

TEST_F(ApiTest, StationLookupFetchesItsRailwayOnceAndTheCacheLastsLessThan100Seconds) {
  EXPECT_EQ(titleOf(api::getData("odpt.Station:TestRail.Main.Aoyama", *ep)), "青山");
  ASSERT_EQ(service->requestCount(), 1u);
  EXPECT_EQ(service->seen()[0].dataType, "Station");
  EXPECT_EQ(service->seen()[0].params,
            (std::vector<std::pair<std::string, std::string>>{{"odpt:railway", "odpt.Railway:TestRail.Main"}}));

  // Another station of the railway, and the same one again, come from the cache.
  advance(99.9);
  EXPECT_EQ(titleOf(api::getData("odpt.Station:TestRail.Main.Nakamachi", *ep)), "中町");
  EXPECT_EQ(titleOf(api::getData("odpt.Station:TestRail.Main.Aoyama", *ep)), "青山");
  EXPECT_EQ(service->requestCount(), 1u);

  // At exactly 100 seconds the entry has expired and the group is fetched again.
  advance(0.1);
  api::getData("odpt.Station:TestRail.Main.Aoyama", *ep);
  EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(ApiTest, CacheIsPerEndpointObject) {
  api::getData("odpt.Operator:TestRail", *ep);
  endpoint other(service->baseUrl(), kTestKey);
  api::getData("odpt.Operator:TestRail", other);
  api::getData("odpt.Operator:OtherRail", *ep);
  EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(ApiTest, FallbackAnswerIsReturnedButNotCached) {
  // The depot's entity names another railway than its id, so only the owl:sameAs query finds it.
  const std::string id = "odpt.Station:TestRail.Main.Depot";
  using P = std::vector<std::pair<std::string, std::string>>;
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(titleOf(api::getData(id, *ep)), "車庫");
    auto seen = service->seen();
    ASSERT_EQ(seen.size(), 2u * round);
    EXPECT_EQ(seen[2 * round - 2].params, (P{{"odpt:railway", "odpt.Railway:TestRail.Main"}}));
    EXPECT_EQ(seen[2 * round - 1].params, (P{{"owl:sameAs", id}}));
  }
  // The railway query's own answer was stored.
  api::getData("odpt.Station:TestRail.Main.Sakashita", *ep);
  EXPECT_EQ(service->requestCount(), 4u);
}

TEST_F(ApiTest, UnknownIdCostsTwoRequestsThenFails) {
  const std::string id = "odpt.TrainTimetable:TestRail.Main.999.Weekday";
  try {
    api::getData(id, *ep);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), id + "のデータが存在しません。");
  }
  auto seen = service->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, seen[1].target);
}

TEST_F(ApiTest, TimetableLookupPrefetchesItsRailwayAndCalendar) {
  using P = std::vector<std::pair<std::string, std::string>>;
  auto e = api::getData("odpt.TrainTimetable:OtherRail.Branch.B101.Weekday", *ep);
  EXPECT_EQ(e->at("odpt:trainNumber").as_string(), "B101");
  auto seen = service->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].params, (P{{"owl:sameAs", "odpt.TrainTimetable:OtherRail.Branch.B101.Weekday"}}));
  EXPECT_EQ(seen[1].params,
            (P{{"odpt:railway", "odpt.Railway:OtherRail.Branch"}, {"odpt:calendar", "odpt.Calendar:Weekday"}}));
  api::getData("odpt.TrainTimetable:OtherRail.Branch.B205.Weekday", *ep);
  EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(ApiTest, BusrouteIsEmptyWithoutRequest) {
  auto e = api::getData("odpt.Busroute:Bus.R1", *ep);
  EXPECT_TRUE(e->empty());
  odpt route("odpt.Busroute:Bus.R1", *ep);
  EXPECT_EQ(route.keys(), std::vector<std::string>{"owl:sameAs"});  // the proxy writes its id in
  EXPECT_EQ(route.str(), "odpt.Busroute:Bus.R1");
  EXPECT_EQ(service->requestCount(), 0u);
  EXPECT_TRUE(reportsOf("fetched").empty());
}

TEST_F(ApiTest, AnswerWithoutIdsFailsAndStoresNothing) {
  service->setBody(R"([{"owl:sameAs":"odpt.Operator:A"},{"dc:title":"no id"}])");
  EXPECT_THROW(api::getDataList("Operator", {}, *ep), Error);
  EXPECT_EQ(api::cacheGet("odpt.Operator:A", *ep), nullptr);
}

TEST_F(ApiTest, GetWrapsEntitiesAsFetchedProxies) {
  auto railways = get("Railway", {{"odpt:operator", std::string("odpt.Operator:OtherRail")}}, *ep);
  ASSERT_EQ(railways.size(), 4u);
  EXPECT_EQ(railways[0].id(), "odpt.Railway:OtherRail.Branch");
  EXPECT_TRUE(railways[0].fetched());
  EXPECT_EQ(railways[1].str(), "海岸線");
  EXPECT_EQ(service->requestCount(), 1u);
}

}  // namespace
