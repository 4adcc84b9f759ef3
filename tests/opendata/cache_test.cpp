// The entity cache's storage: entries past their lifetime and the oldest entries over the size
// bound are freed, not only ignored.
#include "sources/opendata/api.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kestrune::opendata;

namespace {

Entity entity(size_t textBytes) {
  return std::make_shared<const boost::json::object>(
      boost::json::object{{"owl:sameAs", "odpt.Station:X"}, {"dc:title", std::string(textBytes, 'x')}});
}

TEST(EntityCache, EntriesPastTheirLifetimeAreFreed) {
  Cache cache(Cache::Limits{100, 1ull << 30});
  const auto a = cache.enrol(), b = cache.enrol();
  Entity first = entity(1000), answered = entity(1000);
  std::weak_ptr<const boost::json::object> firstAlive = first, answeredAlive = answered;
  cache.setEntity(a, "odpt.Station:X", {0, std::move(first)});
  cache.setAnswer(b, "Station?x", {10, {std::move(answered)}});

  cache.setEntity(a, "odpt.Station:Y", {99.9, entity(10)});
  EXPECT_FALSE(firstAlive.expired());  // young enough to be used
  cache.setEntity(a, "odpt.Station:Y", {100, entity(10)});
  EXPECT_TRUE(firstAlive.expired());
  EXPECT_FALSE(cache.entity(a, "odpt.Station:X"));
  EXPECT_FALSE(answeredAlive.expired());
  cache.setAnswer(a, "Station?y", {110, {}});  // another endpoint's entry frees it too
  EXPECT_TRUE(answeredAlive.expired());
  EXPECT_FALSE(cache.answer(b, "Station?x"));
  EXPECT_TRUE(cache.entity(a, "odpt.Station:Y"));
}

TEST(EntityCache, TheOldestGoFirstOverTheSizeBoundAndTheNewestStays) {
  Cache cache(Cache::Limits{100, 50'000});
  const auto ep = cache.enrol();
  std::vector<std::weak_ptr<const boost::json::object>> alive;
  // A hundred answers of about 20 kB within one second of each other: room for two.
  for (int i = 0; i < 100; ++i) {
    Entity e = entity(20'000);
    alive.push_back(e);
    cache.setAnswer(ep, "Station?" + std::to_string(i), {i * 0.01, {std::move(e)}});
    int held = 0;
    for (const auto& a : alive) held += !a.expired();
    EXPECT_LE(held, 2) << i;
  }
  for (int i = 0; i < 98; ++i) EXPECT_TRUE(alive[i].expired()) << i;
  EXPECT_FALSE(alive[98].expired());
  EXPECT_TRUE(cache.answer(ep, "Station?99"));

  // An entry larger than the whole bound is kept until the next one.
  Entity huge = entity(100'000);
  std::weak_ptr<const boost::json::object> hugeAlive = huge;
  cache.setEntity(ep, "odpt.Station:Huge", {2, std::move(huge)});
  EXPECT_TRUE(cache.entity(ep, "odpt.Station:Huge"));
  cache.setEntity(ep, "odpt.Station:Small", {3, entity(10)});
  EXPECT_TRUE(hugeAlive.expired());

  // Storing under a key again replaces the entry and its size: a thousand replacements of a small
  // entry leave room for the 20 kB one stored before them.
  Entity big = entity(20'000);
  std::weak_ptr<const boost::json::object> bigAlive = big;
  cache.setEntity(ep, "odpt.Station:Big", {3, std::move(big)});
  for (int i = 0; i < 1000; ++i) cache.setEntity(ep, "odpt.Station:Small", {3, entity(100)});
  EXPECT_FALSE(bigAlive.expired());
  EXPECT_TRUE(cache.entity(ep, "odpt.Station:Big"));
}

}  // namespace
