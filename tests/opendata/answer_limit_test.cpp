// The service answers a query with at most its limit of objects and drops the rest without a
// word. Answers that long are asked again in parts; what cannot be split further is kept and
// named. The fake service and the endpoint both cut at 5 here.
#include "sources/opendata/api.h"
#include "sources/opendata/train_data.h"
#include "support/json_keys.h"
#include "test_support.h"

#include <gmock/gmock.h>

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::recordOf;
namespace bj = boost::json;
using kestrune::testing::keys;
using kestrune::testing::kTestKey;
using ::testing::HasSubstr;

namespace {

using P = std::vector<std::pair<std::string, std::string>>;

class AnswerLimitTest : public kestrune::testing::OdptTest {
 protected:
  void SetUp() override { serve(kestrune::testing::fixturePath("kappa_railways.json")); }
  // An endpoint whose service answers at most `limit` objects (and that knows it).
  std::unique_ptr<endpoint> limitedTo(size_t limit) {
    service->setAnswerLimit(limit);
    opendata::Context c = context();
    c.answerLimit = limit;
    return std::make_unique<endpoint>(service->baseUrl(), kTestKey, c);
  }
  std::vector<std::string> limitMessages() {
    std::vector<std::string> out;
    for (const auto& r : reportsOf("message")) {
      std::string text(bj::parse(r.text).at(0).as_string());
      if (text.find("取得上限") != std::string::npos) out.push_back(text);
    }
    return out;
  }
  // The parameters of the TrainTimetable requests of one calendar, in order.
  std::vector<P> timetableQueries(const std::string& calendar) {
    std::vector<P> out;
    for (const auto& s : service->seen())
      if (s.dataType == "TrainTimetable" && s.params.size() >= 2 && s.params[1].second == calendar)
        out.push_back(s.params);
    return out;
  }
};

std::vector<std::string> trainKeys(const bj::object& record, const char* dia) {
  return keys(record.at("trains").at(dia).as_object());
}

TEST_F(AnswerLimitTest, TwelveTrainsPerCalendarComeWholeInTheRailwaysOrder) {
  auto ep5 = limitedTo(5);
  const bj::object record = recordOf(createTrainData("odpt.Railway:Kappa.Main", *ep5));
  // Ascending direction first, then descending; within each, the types in order of first
  // appearance, each part in its own order.
  auto expected = [](const char* calendar) {
    std::vector<std::string> out;
    for (const char* n : {"101", "105", "109", "103", "107", "111", "102", "106", "110", "104", "108", "112"})
      out.push_back(std::string("Kappa.Main.") + n + "." + calendar);
    return out;
  };
  EXPECT_EQ(trainKeys(record, "平日_2026-04-01"), expected("Weekday"));
  EXPECT_EQ(trainKeys(record, "土休日_2026-04-01"), expected("SaturdayHoliday"));
  EXPECT_TRUE(limitMessages().empty());

  // The whole query, then per direction, then per type within each direction at the limit.
  const std::string railway = "odpt.Railway:Kappa.Main", weekday = "odpt.Calendar:Weekday";
  const std::string out = "odpt.RailDirection:Kappa.Outbound", in = "odpt.RailDirection:Kappa.Inbound";
  const std::string local = "odpt.TrainType:Kappa.Local", rapid = "odpt.TrainType:Kappa.Rapid";
  const P whole{{"odpt:railway", railway}, {"odpt:calendar", weekday}};
  auto with = [](P p, std::vector<std::pair<std::string, std::string>> more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  EXPECT_EQ(timetableQueries(weekday),
            (std::vector<P>{whole, with(whole, {{"odpt:railDirection", out}}),
                            with(whole, {{"odpt:railDirection", out}, {"odpt:trainType", local}}),
                            with(whole, {{"odpt:railDirection", out}, {"odpt:trainType", rapid}}),
                            with(whole, {{"odpt:railDirection", in}}),
                            with(whole, {{"odpt:railDirection", in}, {"odpt:trainType", local}}),
                            with(whole, {{"odpt:railDirection", in}, {"odpt:trainType", rapid}})}));

  // The same trains as from a service without a limit.
  service->setAnswerLimit(0);
  const bj::object unlimited = recordOf(createTrainData("odpt.Railway:Kappa.Main", *ep));
  for (const char* dia : {"平日_2026-04-01", "土休日_2026-04-01"}) {
    const auto& all = unlimited.at("trains").at(dia).as_object();
    ASSERT_EQ(all.size(), 12u);
    for (const auto& [key, train] : all) EXPECT_EQ(record.at("trains").at(dia).at(key), train) << key;
  }
}

TEST_F(AnswerLimitTest, APartThatCannotBeSplitIsKeptAndNamed) {
  // Six outbound locals on a weekday: at the limit by direction and by type.
  auto ep5 = limitedTo(5);
  const bj::object record = recordOf(createTrainData("odpt.Railway:Kappa.Busy", *ep5));
  EXPECT_EQ(record.at("trains").at("平日_2026-04-01").as_object().size(), 7u);  // 5 of 6, and both inbound
  EXPECT_EQ(limitMessages(), std::vector<std::string>{"取得上限 (5 件) に達したため、繁忙線 (odpt.Railway:Kappa.Busy) "
                                                      "の平日 (odpt.Calendar:Weekday)・港方面・普通の列車が欠けている"
                                                      "可能性があります"});
}

TEST_F(AnswerLimitTest, ListsThatCannotBeSplitSayTheyMayBeCut) {
  auto ep1 = limitedTo(1);
  EXPECT_EQ(getList("Operator", {}, *ep1).size(), 1u);
  EXPECT_EQ(getList("Railway", {{"odpt:operator", std::string("odpt.Operator:Kappa")}}, *ep1).size(), 1u);
  EXPECT_EQ(limitMessages(),
            (std::vector<std::string>{"取得上限 (1 件) に達したため、事業者の一覧の一部が欠けている可能性があります",
                                      "取得上限 (1 件) に達したため、odpt.Operator:Kappa "
                                      "の路線の一覧の一部が欠けている可能性があります"}));
  // Below the limit nothing is said.
  auto ep9 = limitedTo(9);
  EXPECT_EQ(getList("Railway", {{"odpt:operator", std::string("odpt.Operator:Kappa")}}, *ep9).size(), 4u);
  EXPECT_EQ(limitMessages().size(), 2u);
}

}  // namespace
