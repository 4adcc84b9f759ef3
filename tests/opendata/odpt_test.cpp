// Entity proxies: lazy fetching, the two key rules, wrapped values, titles and identity.
#include "sources/opendata/odpt.h"
#include "test_support.h"

#include <unordered_set>

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::kTestKey;

namespace {

// SetUp runs before each test on a new fixture object, so the service, endpoint and cache start
// fresh and every requestCount below counts from zero for its own test.
class ProxyTest : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override { serve(); }
  Entity entity(const char* json) {
    return std::make_shared<const boost::json::object>(boost::json::parse(json).as_object());
  }
};

// The running request count is the proof here: it stays at 0 while the id answers, rises to 1 at
// the first other field, and stays at 1 for later reads.
TEST_F(ProxyTest, FetchesOnceOnFirstFieldReadAndNeverForItsId) {
  odpt railway("odpt.Railway:TestRail.Main", *ep);
  EXPECT_EQ(railway.field("owl_sameAs").raw().as_string(), "odpt.Railway:TestRail.Main");
  EXPECT_EQ(service->requestCount(), 0u);

  Value op = railway.field("operator");
  EXPECT_EQ(service->requestCount(), 1u);
  ASSERT_TRUE(op.isProxy());
  EXPECT_EQ(op.proxy().id(), "odpt.Operator:TestRail");  // a reference is not fetched
  // The title comes from the entity that the operator read already fetched, so the count checked
  // next must not move.
  EXPECT_EQ(railway.str(), "本線");
  EXPECT_EQ(service->requestCount(), 1u);

  // The proxy keeps its entity after the cache entry expired.
  advance(500);
  railway.field("stationOrder");
  EXPECT_EQ(service->requestCount(), 1u);
}

TEST_F(ProxyTest, FailedFetchLeavesProxyUnfetchedAndRetries) {
  odpt missing("odpt.Operator:Nobody", *ep);
  EXPECT_THROW(missing.field("operatorTitle"), Error);
  // str() needs the entity as field() does. An id that cannot be fetched therefore throws here
  // instead of falling back to the id as a title, which happens only once an entity is held.
  EXPECT_THROW(missing.str(), Error);  // tried again: the failure left nothing held
  // The whole list and the fallback; the second try is answered by the cached answers.
  EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(ProxyTest, FieldReadsFollowTheTwoKeyRulesAndWrapValues) {
  // The entity holds trainNumber both plain and prefixed to show which key wins. The plain key is
  // taken when present, otherwise the name is looked up with "odpt:" in front, so railway finds
  // odpt:railway. An underscore stands for the colon of another prefix: dc_date reads dc:date.
  odpt p = odpt::fromDict(entity(R"({
      "owl:sameAs": "odpt.TrainTimetable:X.Y.1",
      "trainNumber": "plain key",
      "odpt:trainNumber": "prefixed key",
      "dc:date": "2026-03-10T09:00:00+09:00",
      "odpt:railway": "odpt.Railway:X.Y",
      "odpt:note": "odpt.without colon",
      "odpt:count": 3,
      "odpt:flag": null,
      "odpt:originStation": ["odpt.Station:X.Y.A", "odpt.Station:X.Y.B"],
      "odpt:trainTimetableObject": [{"odpt:departureStation": "odpt.Station:X.Y.A", "odpt:departureTime": "06:00"}]
    })"),
                          *ep);
  EXPECT_EQ(p.field("trainNumber").text(), "plain key");
  EXPECT_EQ(p.field("dc_date").text(), "2026-03-10T09:00:00+09:00");
  // Proxies compare by id, so this check needs no request for the railway.
  EXPECT_EQ(p.field("railway").proxy(), odpt("odpt.Railway:X.Y", *ep));
  EXPECT_TRUE(p.field("note").isText());  // "odpt." without ":" is no reference
  EXPECT_EQ(p.field("count").raw().as_int64(), 3);
  EXPECT_TRUE(p.field("flag").isNone() && !p.field("flag").isAbsent());  // null
  EXPECT_TRUE(p.field("missing").isAbsent());

  // Wrapping reaches into arrays: each station id becomes a proxy of its own, in the order of the
  // JSON.
  auto origins = p.field("originStation").array();
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[1].proxy().id(), "odpt.Station:X.Y.B");

  // A nested object follows the same key rules as an entity, so departureStation finds
  // odpt:departureStation, and a key it lacks reads as absent rather than throwing.
  odptObject stop = p.field("trainTimetableObject").array().at(0).object();
  EXPECT_EQ(stop.field("departureStation").proxy().id(), "odpt.Station:X.Y.A");
  EXPECT_EQ(stop.field("departureTime").text(), "06:00");
  EXPECT_TRUE(stop.field("arrivalTime").isAbsent());
  EXPECT_EQ(service->requestCount(), 0u);  // a proxy made from its entity never fetches
}

TEST_F(ProxyTest, TitlesByArgumentPreferenceAndFallbacks) {
  struct Case {
    const char* entity;
    // Left empty, the endpoint's own preference list applies; otherwise this list replaces it,
    // with no default languages added behind it. That is why {"ko"} skips both "en" and "ja" and
    // ends at the id.
    std::vector<std::string> lang;
    const char* title;
  } cases[] = {
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"en":"E","ja":"J"},"dc:title":"D"})", {}, "J"},
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"en":"E","ja":"J"},"dc:title":"D"})", {"en"}, "E"},
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"en":"E","ja":"J"}})", {"ko", "en", "ja"}, "E"},
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"en":"E","ja":"J"}})", {"ko"}, "odpt.Railway:A.B"},
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"fr":"F"},"dc:title":"D"})", {}, "D"},
      {R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"fr":"F"}})", {}, "odpt.Railway:A.B"},
      {R"({"owl:sameAs":"odpt.Railway:A.B"})", {}, "odpt.Railway:A.B"},
      // The title key follows the id's data type: a rail direction's is railDirectionTitle.
      {R"({"owl:sameAs":"odpt.RailDirection:A","odpt:railwayTitle":{"ja":"R"},"odpt:railDirectionTitle":{"ja":"D"}})",
       {},
       "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    // The lookup goes from the title map to dc:title to the id. With {"ko", "en", "ja"}, "ko" has
    // no entry and "en" comes next, giving "E".
    EXPECT_EQ(odpt::fromDict(entity(c.entity), *ep).str(c.lang), c.title);
  }
}

TEST_F(ProxyTest, LanguagePreferenceIsTheEndpointsListThenDefault) {
  opendata::Context english = context();
  english.languages = {"en"};
  endpoint en(service->baseUrl(), kTestKey, english);
  // The endpoint's list goes in front of the default without removing duplicates, so "en" appears
  // twice; the first match wins, so the repeat changes nothing.
  EXPECT_EQ(langage::of(en), (std::vector<std::string>{"en", "ja", "en", "ja-Hrkt", "ko", "zh-Hans", "zh-Hant"}));
  EXPECT_EQ(langage::of(*ep), langage::defaultList());
  const char* railway = R"({"owl:sameAs":"odpt.Railway:A.B","odpt:railwayTitle":{"ja":"J","en":"E"}})";
  EXPECT_EQ(odpt::fromDict(entity(railway), en).str(), "E");
  EXPECT_EQ(odpt::fromDict(entity(railway), *ep).str(), "J");
  boost::json::value notes = boost::json::parse(R"({"zh-Hant":"Z","ko":"K"})");
  // The list's order decides, not the object's: "ko" stands before "zh-Hant" in the preferences
  // although the JSON names it second.
  EXPECT_EQ(byPreference(&notes, langage::of(en)), "K");
  boost::json::value other = boost::json::parse(R"({"fr":"F"})");
  // A map with no listed language gives no title at all rather than an arbitrary one, which lets
  // dc:title or the id take over in str().
  EXPECT_EQ(byPreference(&other, langage::of(en)), std::nullopt);
}

TEST_F(ProxyTest, IdentityIsTheIdWithoutFetching) {
  odpt a("odpt.Station:X.Y.A", *ep), a2("odpt.Station:X.Y.A", *ep), b("odpt.Station:X.Y.B", *ep);
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a != a2);
  EXPECT_TRUE(a != b);
  // Equal proxies must hash alike, or the set below would keep a and a2 as separate elements and
  // hold 3 instead of 2.
  EXPECT_EQ(std::hash<odpt>{}(a), std::hash<odpt>{}(a2));
  std::unordered_set<odpt> set{a, a2, b};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(ProxyTest, PresenceTestFetches) {
  odpt station("odpt.Station:TestRail.Main.Aoyama", *ep);
  // An id alone does not tell whether the entity exists, so the presence test costs the one
  // request counted next.
  EXPECT_TRUE(station.present());
  EXPECT_EQ(service->requestCount(), 1u);
  odpt route("odpt.Busroute:Bus.R1", *ep);
  EXPECT_TRUE(route.present());  // the empty entity gets its id written in
}

}  // namespace
