// The open-data operations as the page calls them through the page server: the operator and
// railway lists, and a conversion whose reports reach the page without the consumer key.
#include "../opendata/fake_service.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/settings.h"
#include "app/source_calls.h"
#include "page/page_server.h"
#include "page/start_up.h"
#include "page_fixture.h"
#include "source_fixture.h"
#include "sources/opendata/endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
using kestrune::testing::FakeOdptService;
using kestrune::testing::kTestKey;

// The service is a member, so it is built before SetUp runs and its address is known when the
// settings are made.
class OdptPage : public testing::PageTest {
 protected:
  void SetUp() override {
    // The endpoint is set before the server starts, so the first page call already finds it.
    app.setSettings(testing::openDataSettings({{"ODPTchallenge", {service.baseUrl(), kTestKey}}}));
    startServer();
  }

  FakeOdptService service;
};

TEST_F(OdptPage, ListsAndConversionFromThePage) {
  auto operators = call("getODPTOperatorList", R"(["ODPTchallenge"])");
  ASSERT_EQ(operators.status, 200) << operators.body;
  // Comparing parsed values ignores spacing and escapes in the body, but the order of the pairs
  // still counts.
  EXPECT_EQ(json::parse(operators.body),
            json::parse(R"([["odpt.Operator:TestRail","テスト鉄道"],["odpt.Operator:OtherRail","他社線"]])"));

  // Arguments go by position: the operator id first, then the endpoint's name.
  auto railways = call("getODPTRailwayList", R"(["odpt.Operator:OtherRail","ODPTchallenge"])");
  ASSERT_EQ(railways.status, 200) << railways.body;
  EXPECT_EQ(json::parse(railways.body),
            json::parse(R"([["odpt.Railway:OtherRail.Branch","支線"],["odpt.Railway:OtherRail.Coast","海岸線"],)"
                        R"(["odpt.Railway:OtherRail.Quiet","静線"],["odpt.Railway:OtherRail.Freight","貨物線"]])"));

  auto conversion = call("getTrainData", R"(["ODPTchallenge",{"lineId":"odpt.Railway:TestRail.Loop"},"OuDia",{}])");
  // This does not stop the test on failure, so the page's error texts are still checked below.
  EXPECT_EQ(conversion.status, 200) << conversion.body;
  // The ending tells the formats apart: a name in ".oud2" would not match.
  EXPECT_THAT(dir.names(), ::testing::Contains(::testing::EndsWith(".oud")));
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
  EXPECT_FALSE(scope.page->texts("jsSetFetched").empty());
  // The whole argument is searched as text, so a key nested inside an object or array is found
  // too.
  for (const auto& c : scope.page->calls()) EXPECT_EQ(json::serialize(c.argument).find(kTestKey), std::string::npos);
}

}  // namespace
}  // namespace kestrune::shell
