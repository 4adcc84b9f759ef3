// The summary of a finished conversion, counted from the record.
#include "app/summary.h"

#include "model/json_form.h"
#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

boost::json::object train(std::initializer_list<const char*> directions) {
  boost::json::array stops;
  for (const char* d : directions)
    stops.push_back(boost::json::object{{"direction", d ? boost::json::value(d) : nullptr}});
  return {{"timetable", std::move(stops)}};
}

boost::json::object summarize(const boost::json::object& record) {
  return shell::summarize(model::read(json::writeRecord(record)));
}

TEST(Summary, CountsStationsDiasTrainsPerDirectionAndTypes) {
  boost::json::object record{
      {"railwayData", {{"name", "線"}, {"ascendingDirectionName", "東行"}, {"descendingDirectionName", "西行"}}},
      {"stations", boost::json::array{{{"name", "甲"}}, {{"name", "乙"}}, {{"name", "丙"}}}},
      {"trains",
       {{"平日_1", {{"a", train({"DN", "DN"})}, {"b", train({nullptr, "UP"})}, {"c", train({"DN", "UP"})}}},
        {"土休日_1", {{"d", train({nullptr, nullptr})}}}}},
      {"types", {{"普通", boost::json::object{}}, {"快速", boost::json::object{}}}},
  };
  auto s = summarize(record);
  EXPECT_EQ(summaryText(s),
            "駅 3・ダイヤ 2・種別 2・列車 4 本 (平日_1: 東行 2 本、西行 2 本) (土休日_1: 東行 0 本、西行 0 "
            "本、方向なし 1 本)");
  EXPECT_THAT(summaryWarnings(s), IsEmpty());
}

// The two ways a result ends up without trains: no dia at all (an open-data railway without
// trains), and dias that are empty. Both are warned about; the default direction names apply.
TEST(Summary, AResultWithoutTrainsIsAWarning) {
  boost::json::object noDia{{"railwayData", {{"name", "線"}}},
                            {"stations", boost::json::array{{{"name", "甲"}}}},
                            {"trains", boost::json::object{}},
                            {"types", boost::json::object{}}};
  boost::json::object emptyDia = noDia;
  emptyDia["trains"] = {{"20201017改正", boost::json::object{}}};
  EXPECT_EQ(summaryText(summarize(noDia)), "駅 1・ダイヤ 0・種別 0・列車 0 本");
  EXPECT_EQ(summaryText(summarize(emptyDia)), "駅 1・ダイヤ 1・種別 0・列車 0 本 (20201017改正: 下り 0 本、上り 0 本)");
  for (const auto& record : {noDia, emptyDia})
    EXPECT_THAT(summaryWarnings(summarize(record)), ElementsAre(::testing::HasSubstr("列車が 1 本もありません")));
}

}  // namespace
}  // namespace kestrune::shell
