// The entity cache, group lookups, the fallback and the follow-up queries.
#include "sources/opendata/api.h"
#include "support/expect_error.h"
#include "test_support.h"

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::kTestKey;

namespace {

class ApiTest : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override { serve(); }
  std::string titleOf(const Entity& e) { return std::string(e->at("odpt:stationTitle").at("ja").as_string()); }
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
  endpoint other(service->baseUrl(), kTestKey, context());
  api::getData("odpt.Operator:TestRail", other);
  api::getData("odpt.Operator:OtherRail", *ep);
  EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(ApiTest, StationMissingFromItsRailwayIsAskedForOnlyWhenThatAnswerMayBeCut) {
  // The depot's entity names another railway than its id, so only the owl:sameAs query finds it.
  const std::string id = "odpt.Station:TestRail.Main.Depot";
  using P = std::vector<std::pair<std::string, std::string>>;
  // The railway's four stations, below the limit: the answer is whole, the depot absent.
  EXPECT_THROW(api::getData(id, *ep), EntityNotFound);
  EXPECT_EQ(service->requestCount(), 1u);

  // With a limit of four the same answer may have been cut: the fallback is asked.
  service->clear();
  service->setAnswerLimit(4);
  auto capped = context();
  capped.answerLimit = 4;
  endpoint limited(service->baseUrl(), kTestKey, capped);
  EXPECT_EQ(titleOf(api::getData(id, limited)), "車庫");
  auto seen = service->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].params, (P{{"odpt:railway", "odpt.Railway:TestRail.Main"}}));
  EXPECT_EQ(seen[1].params, (P{{"owl:sameAs", id}}));
  EXPECT_EQ(api::cacheGet(id, limited), nullptr);

  // Within the lifetime both answers come from the cache; the railway query's entities were
  // stored under their ids.
  advance(99);
  EXPECT_EQ(titleOf(api::getData(id, limited)), "車庫");
  api::getData("odpt.Station:TestRail.Main.Sakashita", limited);
  EXPECT_EQ(service->requestCount(), 2u);

  advance(1);
  EXPECT_EQ(titleOf(api::getData(id, limited)), "車庫");
  EXPECT_EQ(service->requestCount(), 4u);
}

TEST_F(ApiTest, AbsentIdsCostTheirQueriesOncePerLifetime) {
  // Empty answers are kept like any other: an absent id costs the requests of one lookup, and
  // another absent id of a group that came back whole none.
  struct Case {
    const char* label;
    std::vector<std::string> ids;  // looked up in turn, twice
    size_t requests;
  } cases[] = {
      {"a station of a railway that the endpoint does not have: the railway query",
       {"odpt.Station:Faraway.Line.Kosui"},
       1},
      {"a second station of that railway: nothing more",
       {"odpt.Station:Faraway.Line.Kosui", "odpt.Station:Faraway.Line.Yama"},
       1},
      {"a timetable: its query by owl:sameAs, then its railway and calendar",
       {"odpt.TrainTimetable:TestRail.Main.999.Weekday"},
       2},
      {"more timetables of that group, and of another calendar",
       {"odpt.TrainTimetable:TestRail.Main.999.Weekday", "odpt.TrainTimetable:TestRail.Main.998.Weekday",
        "odpt.TrainTimetable:TestRail.Main.997.Weekday", "odpt.TrainTimetable:TestRail.Main.999.Holiday"},
       4},
      {"a station missing from a railway that the endpoint has", {"odpt.Station:TestRail.Main.Nowhere"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    endpoint fresh(service->baseUrl(), kTestKey, context());  // an empty cache
    service->clear();
    for (int round = 0; round < 2; ++round)
      for (const auto& id : c.ids) {
        if (const auto e = THROWN_ERROR(EntityNotFound, api::getData(id, fresh))) {
          EXPECT_EQ(e->id(), id);
          EXPECT_EQ(e->message(), id + "のデータが存在しません。");
        }
      }
    EXPECT_EQ(service->requestCount(), c.requests);
    // Once the lifetime is over, the first id costs its lookup again.
    advance(100);
    service->clear();
    EXPECT_THROW(api::getData(c.ids.front(), fresh), EntityNotFound);
    EXPECT_EQ(service->requestCount(), c.ids.front().find("TrainTimetable") == std::string::npos ? 1u : 2u);
  }
}

TEST_F(ApiTest, ListQueriesAlwaysAskAndTheirAnswersServeLookups) {
  const Params byOperator{{"odpt:operator", std::string("odpt.Operator:OtherRail")}};
  getList("Railway", byOperator, *ep);
  getList("Railway", byOperator, *ep);
  EXPECT_EQ(service->requestCount(), 2u);
  // A railway of that operator that the endpoint does not have: the group query is the list
  // query just made, so only the fallback is sent.
  EXPECT_THROW(api::getData("odpt.Railway:OtherRail.Gone", *ep), EntityNotFound);
  auto seen = service->seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].params,
            (std::vector<std::pair<std::string, std::string>>{{"owl:sameAs", "odpt.Railway:OtherRail.Gone"}}));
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

TEST_F(ApiTest, TimetableGroupAtTheLimitProvesNothing) {
  // The weekday group of the main line holds four timetables; with a limit of four its answer
  // may have been cut, so every other id of it is asked for by itself.
  service->setAnswerLimit(4);
  auto capped = context();
  capped.answerLimit = 4;
  endpoint limited(service->baseUrl(), kTestKey, capped);
  EXPECT_THROW(api::getData("odpt.TrainTimetable:TestRail.Main.999.Weekday", limited), EntityNotFound);
  EXPECT_EQ(service->requestCount(), 2u);  // by id, then the group
  // 301:v2 is the fifth of the group, cut from the group's answer: found by its own query.
  EXPECT_EQ(api::getData("odpt.TrainTimetable:TestRail.Main.301.Weekday:v2", limited)->at("odpt:trainNumber"), "301B");
  EXPECT_THROW(api::getData("odpt.TrainTimetable:TestRail.Main.998.Weekday", limited), EntityNotFound);
  auto seen = service->seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].params, (std::vector<std::pair<std::string, std::string>>{
                                {"owl:sameAs", "odpt.TrainTimetable:TestRail.Main.301.Weekday:v2"}}));
  EXPECT_EQ(seen[3].params, (std::vector<std::pair<std::string, std::string>>{
                                {"owl:sameAs", "odpt.TrainTimetable:TestRail.Main.998.Weekday"}}));
}

TEST_F(ApiTest, BusrouteIsEmptyWithoutRequest) {
  auto e = api::getData("odpt.Busroute:Bus.R1", *ep);
  EXPECT_TRUE(e->empty());
  odpt route("odpt.Busroute:Bus.R1", *ep);
  EXPECT_TRUE(route.present());  // the proxy writes its id in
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
  auto railways = getList("Railway", {{"odpt:operator", std::string("odpt.Operator:OtherRail")}}, *ep);
  ASSERT_EQ(railways.size(), 4u);
  EXPECT_EQ(railways[0].id(), "odpt.Railway:OtherRail.Branch");
  EXPECT_EQ(railways[1].str(), "海岸線");
  EXPECT_EQ(railways[0].str(), "支線");
  EXPECT_EQ(service->requestCount(), 1u);
}

}  // namespace
