// The open-data source end to end on a through-service railway whose linked timetables and other
// operators' stations are partly not published: the file is written and the page is told what
// was named from ids and where through services were cut.
#include "../opendata/fake_service.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/settings.h"
#include "app/source_calls.h"
#include "oudia/oud_text.h"
#include "source_fixture.h"
#include "sources/opendata/endpoint.h"
#include "sources/opendata/train_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
using kestrune::testing::FakeOdptService;
using kestrune::testing::kTestKey;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class OdptThroughService : public testing::AppTest {
 protected:
  void SetUp() override {
    app.setSettings(testing::openDataSettings(
        {{"ODPTchallenge", {service.baseUrl(), kTestKey}}, {"ODPTcenter", {service.baseUrl(), kTestKey}}}));
  }

  FakeOdptService service{kestrune::testing::fixturePath("through_service.json"), kTestKey};
};

TEST_F(OdptThroughService, FileIsWrittenAndThePageIsToldWhatWasAbsent) {
  auto path = runConversion(app, "ODPTchallenge", json::object{{"lineId", "odpt.Railway:Hokuen.Chuo"}}, "OuDiaSecond",
                            json::object{});
  ASSERT_TRUE(path);
  EXPECT_THAT(dir.names(), ElementsAre("ODPTchallenge北園鉄道中央線_2026-03-14改正_2026-03-12作成.oud2"));
  const std::string text = testing::oud2Text(*path);
  auto tree = oudia::fromOud(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(oudia::toOud(*tree, 2), text);

  // The line's own stations; the unpublished station where a train starts off the line is its
  // outer terminal under the name taken from its id; the train without a type is under 種別なし.
  std::vector<std::string> stations;
  for (size_t p = 0; (p = text.find("\nEkimei=", p)) != std::string::npos; ++p)
    stations.push_back(text.substr(p + 8, text.find('\n', p + 1) - p - 8));
  EXPECT_THAT(stations, ElementsAre("市場", "本町", "川端", "高台"));
  EXPECT_THAT(text, HasSubstr("OuterTerminalEkimei=Oki\n"));
  EXPECT_THAT(text, HasSubstr("OuterTerminalEkimei=峠\n"));
  EXPECT_THAT(text, HasSubstr("Syubetsumei=種別なし\n"));
  EXPECT_THAT(text, HasSubstr("DiaName=平日_2026-03-14\n"));
  EXPECT_THAT(text, HasSubstr("DiaName=土休日_2026-03-14\n"));
  for (const char* number : {"1101M", "1102M", "1103M", "1104M"})
    EXPECT_THAT(text, HasSubstr(std::string("Ressyabangou=") + number + "\n"));

  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
  auto messages = scope.page->texts("jsSetMessage");
  EXPECT_THAT(messages, Contains(HasSubstr("直通運転をその手前で打ち切りました: "
                                           "odpt.TrainTimetable:Kogen.Kogen.2101M.Weekday、")));
  EXPECT_THAT(messages, Contains(HasSubstr("ID の末尾を名前にしました: Oki (odpt.Station:Minamiyama.Kaido.Oki)、")));
  // As many requests as the builder's own test counts.
  EXPECT_EQ(scope.page->texts("jsSetFetched").size(), 24u);
  EXPECT_EQ(service.requestCount(), 24u);

  // The consumer key travels in the request addresses only.
  for (const auto& c : scope.page->calls()) EXPECT_EQ(json::serialize(c.argument).find(kTestKey), std::string::npos);
  EXPECT_EQ(text.find(kTestKey), std::string::npos);
}

}  // namespace
}  // namespace kestrune::shell
