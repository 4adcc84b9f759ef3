// Loop lines and directions: pure stages on records.
#include "common/error.h"
#include "sources/site/scraper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::sitescrape;
namespace json = boost::json;
using ::testing::ElementsAre;

namespace {

json::array stationList(std::initializer_list<const char*> names) {
  json::array out;
  for (auto n : names) out.push_back(json::object{{"name", n}, {"url", json::array{"u"}}});
  return out;
}

struct Stop {
  Stop(std::string station, bool listed = true, std::optional<int64_t> listedOn = std::nullopt)
      : name(std::move(station)), typed(listed), tab(listedOn) {}
  std::string name;
  bool typed;                  // whether the station timetable listed it
  std::optional<int64_t> tab;  // the tab that listed it
};

json::object stopEntry(const Stop& s) {
  return {{"name", s.name},
          {"direction", nullptr},
          {"arr", nullptr},
          {"dep", "10:00"},
          {"platform", ""},
          {"number", "1"},
          {"type", s.typed ? json::value("普通") : json::value(nullptr)},
          {"destination", nullptr},
          {"stationDirection", s.tab ? json::value(*s.tab) : json::value(nullptr)},
          {"note", json::array()}};
}

// One dia holding one train per stop list, keyed t0, t1, ...
json::object trainsOf(const std::vector<std::vector<Stop>>& trains) {
  json::object dia;
  for (size_t i = 0; i < trains.size(); ++i) {
    json::array timetable;
    for (const auto& s : trains[i]) timetable.push_back(stopEntry(s));
    dia["t" + std::to_string(i)] = json::object{{"number", "1"}, {"timetable", std::move(timetable)}};
  }
  return {{"20201017改正", std::move(dia)}};
}

std::vector<std::string> column(const json::object& trains, size_t train, const char* key) {
  std::vector<std::string> out;
  for (auto& stop : trains.at("20201017改正").at("t" + std::to_string(train)).at("timetable").as_array()) {
    const json::value& v = stop.at(key);
    out.push_back(v.is_string() ? std::string(v.get_string()) : json::serialize(v));
  }
  return out;
}

}  // namespace

TEST(LoopLineFormat, InsertsTheCopyAfterTheChosenStation) {
  const json::array stations = stationList({"L", "A", "B", "P"});
  json::object out = loopLineFormat("L", std::string("P"), stations, trainsOf({}));
  EXPECT_EQ(json::serialize(out.at("stations").at(4)), R"x({"name":"L(2)","loopStationIndex":0})x");
  EXPECT_EQ(out.at("stations").as_array().size(), 5u);
  EXPECT_EQ(stations, stationList({"L", "A", "B", "P"}));

  // The copy may also go in the middle of the list.
  out = loopLineFormat("L", std::string("A"), stations, trainsOf({}));
  EXPECT_EQ(json::serialize(out.at("stations").at(2)), R"x({"name":"L(2)","loopStationIndex":0})x");
}

TEST(LoopLineFormat, DropsSecondRoundsAndNamesTheCopy) {
  struct Case {
    const char* name;
    std::vector<Stop> stops;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nearest neighbour nearer the copy", {{"B"}, {"P"}, {"L"}, {"A"}, {"B"}}, {"B", "P", "L(2)", "A", "B"}},
      {"first stop never consulted", {{"P"}, {"L"}, {"A"}, {"B"}}, {"P", "L", "A", "B"}},
      {"no neighbour may be consulted", {{"P"}, {"L"}, {"A"}}, {"P", "L", "A"}},
      {"second round dropped", {{"L"}, {"A"}, {"B", false}, {"C", false}, {"X", false}}, {"L", "A", "B"}},
      {"off the line kept before the second round", {{"X", false}, {"L"}, {"A"}}, {"X", "L", "A"}},
      {"stops off the line passed over",
       {{"B"}, {"P"}, {"X"}, {"L"}, {"Y"}, {"A"}, {"B"}},
       {"B", "P", "X", "L(2)", "Y", "A", "B"}},
      {"all dropped", {{"A", false}, {"B", false}}, {}},
      {"loop end of a full round", {{"L"}, {"A"}, {"B"}, {"P"}, {"L", false}}, {"L", "A", "B", "P", "L(2)"}},
  };
  const json::array stations = stationList({"L", "A", "B", "P", "C"});
  for (const auto& c : cases) {
    json::object out = loopLineFormat("L", std::string("P"), stations, trainsOf({c.stops}));
    EXPECT_EQ(column(out.at("trains").as_object(), 0, "name"), c.expected) << c.name;
  }
}

TEST(LoopLineFormat, LoopSettingsMustNameStations) {
  const json::array stations = stationList({"L", "A", "B", "P"});
  EXPECT_THROW(loopLineFormat("Z", std::string("P"), stations, trainsOf({})), Error);
  EXPECT_THROW(loopLineFormat("L", std::string("Z"), stations, trainsOf({})), Error);
  EXPECT_THROW(loopLineFormat("L", std::nullopt, stations, trainsOf({})), Error);
  EXPECT_THROW(checkLoopStations(std::string("L"), std::nullopt, stations), Error);
  EXPECT_NO_THROW(checkLoopStations(std::string("L"), std::string("P"), stations));
}

TEST(AddDirection, PairsFillAndVote) {
  struct Case {
    const char* name;
    std::vector<std::vector<Stop>> trains;  // the last train is checked
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"down the list", {{{"S1"}, {"S2"}, {"S3"}}}, {"DN", "DN", "DN"}},
      {"up the list", {{{"S3"}, {"S2"}}}, {"UP", "UP"}},
      {"repeated stop filled from its neighbour", {{{"S1"}, {"S1"}, {"S2"}}}, {"DN", "DN", "DN"}},
      {"off the line stays null", {{{"X"}, {"S1"}, {"S2"}, {"Y"}}}, {"null", "DN", "DN", "null"}},
      {"turning train: a stop takes its pair with the next", {{{"S1"}, {"S3"}, {"S2"}}}, {"DN", "UP", "UP"}},
      {"tie in the vote gives UP",
       {{{"S1", true, 1}, {"S2", true, 1}},
        {{"S1", true, 1}, {"S2", true, 1}},
        {{"S1", true, 1}, {"S0", true, 1}},
        {{"S1", true, 1}, {"S0", true, 1}},
        {{"S1", true, 1}}},
       {"UP"}},
      {"majority DN", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", true, 0}}}, {"DN"}},
      {"vote is per tab", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", true, 1}}}, {"null"}},
      {"single stop without a listing", {{{"S1", true, 0}, {"S2", true, 0}}, {{"S1", false, std::nullopt}}}, {"null"}},
      {"nothing counted", {{{"S2", true, 0}}}, {"null"}},
  };
  const json::array stations = stationList({"S0", "S1", "S2", "S3"});
  for (const auto& c : cases) {
    json::object out = addDirection(stations, trainsOf(c.trains)).at("trains").as_object();
    EXPECT_EQ(column(out, c.trains.size() - 1, "direction"), c.expected) << c.name;
  }
}

TEST(AddDirection, RemovesTheWorkingFieldKeepingKeyOrder) {
  const json::object input = trainsOf({{{"X", false, std::nullopt}, {"S1", true, 0}, {"S2", true, 0}}});
  json::object out = addDirection(stationList({"S1", "S2"}), input);
  EXPECT_EQ(input, trainsOf({{{"X", false, std::nullopt}, {"S1", true, 0}, {"S2", true, 0}}}));
  for (auto& stop : out.at("trains").at("20201017改正").at("t0").at("timetable").as_array()) {
    std::vector<std::string> keys;
    for (auto& kv : stop.as_object()) keys.emplace_back(kv.key());
    EXPECT_THAT(keys,
                ElementsAre("name", "direction", "arr", "dep", "platform", "number", "type", "destination", "note"));
  }
}
