// Request addresses, fetch reports and the paced, retried transport.
#include "net/http.h"
#include "sources/opendata/api.h"
#include "test_support.h"

#include "support/expect_error.h"
#include "support/sockets.h"

using namespace kestrune;
using namespace kestrune::opendata;
using kestrune::testing::kTestKey;
using kestrune::testing::kWrongKey;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks the step from a query to an address and the step from that address to an answer. The
// tests make an endpoint from context() or through serve(), build the address with createUrl,
// which also files the fetch reports, and then hand it to request where the connection matters.
// reportsOf, the service's request count and the clock's recorded pauses show what happened on the
// way. One rule runs through several tests: the consumer key belongs in the address, but must stay
// out of fetch reports and error messages.
class TransportTest : public kestrune::testing::OdptTest {};

TEST_F(TransportTest, CreateUrlEncodesParametersAndReportsThemWithoutTheKey) {
  endpoint remote("https://api.example.jp/api/v4/", kTestKey, context());
  odpt railway("odpt.Railway:Test.Main", remote);
  // The four values cover the parameter kinds used here: an entity reference, a text, an absent
  // value and a list. The absent one drops out of both address and report, and the list becomes
  // one value joined by a comma, so x.A and x.B give x.A%2cx.B.
  std::string url = remote.createUrl("TrainTimetable", {{"odpt:railway", EntityRef{railway.id()}},
                                                        {"dc:title", std::string("本線 a~b")},
                                                        {"odpt:absent", std::monostate{}},
                                                        {"odpt:station", std::vector<std::string>{"x.A", "x.B"}}});
  EXPECT_EQ(url,
            "https://api.example.jp/api/v4/odpt:TrainTimetable?odpt%3arailway=odpt.Railway%3aTest.Main"
            "&dc%3atitle=%e6%9c%ac%e7%b7%9a+a~b&odpt%3astation=x.A%2cx.B&acl%3aconsumerKey=" +
                kTestKey);
  // A proxy parameter is its id, not fetched: the one report is the address made.
  ASSERT_EQ(reportsOf("setLength").size(), 1u);
  EXPECT_EQ(reportsOf("setLength")[0].text, "[1]");
  ASSERT_EQ(reportsOf("fetched").size(), 1u);
  // The report is one text: base, type and the parameters as JSON with \u escapes.
  auto fetched = boost::json::parse(reportsOf("fetched")[0].text).as_array();
  EXPECT_EQ(fetched.at(0).as_string(),
            "https://api.example.jp/api/v4/ TrainTimetable {\"odpt:railway\": \"odpt.Railway:Test.Main\", "
            "\"dc:title\": \"\\u672c\\u7dda a~b\", \"odpt:station\": \"x.A,x.B\"}");
  EXPECT_EQ(fetched.at(0).as_string().find(kTestKey), std::string::npos);
}

TEST_F(TransportTest, QueryWithoutParametersCarriesOnlyTheKey) {
  endpoint remote("https://api.example.jp/api/v4/", kTestKey, context());
  EXPECT_EQ(remote.createUrl("Operator", {}),
            "https://api.example.jp/api/v4/odpt:Operator?acl%3aconsumerKey=" + kTestKey);
  auto fetched = boost::json::parse(reportsOf("fetched").at(0).text).as_array();
  EXPECT_EQ(fetched.at(0).as_string(), "https://api.example.jp/api/v4/ Operator {}");
}

TEST_F(TransportTest, BaseUrlMustBeHttpsUnlessLoopback) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://api.example.jp/api/v4/", true},
      {"HTTPS://api.example.jp/api/v4/", true},
      {"http://127.0.0.1:8080/api/v4/", true},
      {"http://localhost/api/v4/", true},
      {"http://[::1]:9/api/v4/", true},
      {"http://api.example.jp/api/v4/", false},
      {"http://127.0.0.1.example.jp/api/v4/", false},
      {"http://localhost@evil.example/api/v4/", false},
      {"ftp://api.example.jp/api/v4/", false},
      {"api.example.jp/api/v4/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.ok) {
      EXPECT_NO_THROW(endpoint(c.url, kTestKey, context(), "endpoints.ODPTcenter.baseUrl"));
    } else {
      // The fourth constructor argument is the setting's name, which the message repeats so that
      // the user knows which entry to correct.
      EXPECT_ERROR(endpoint(c.url, kTestKey, context(), "endpoints.ODPTcenter.baseUrl"), ErrorKind::usage,
                   AllOf(HasSubstr("endpoints.ODPTcenter.baseUrl"), Not(HasSubstr(kTestKey))));
    }
  }
}

TEST_F(TransportTest, RequestSendsAgentAndParsesAnswer) {
  serve();
  auto answer = ep->request(ep->createUrl("Operator", {}));
  ASSERT_TRUE(answer.is_array());
  EXPECT_EQ(answer.as_array().size(), 2u);
  ASSERT_EQ(service->requestCount(), 1u);
  EXPECT_EQ(service->seen()[0].userAgent, "Kestrune (user- https://kestrune.test/about)");
  // A request that succeeds at once still costs one pause of 0.1, the ordinary pacing.
  EXPECT_EQ(clock.pauses(), std::vector<double>{0.1});
}

TEST_F(TransportTest, FailedConnectionsAreRetriedFourTimesWithGrowingPauses) {
  endpoint unreachable("http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/api/v4/", kTestKey,
                       context());
  if (const auto e = THROWN_ERROR(http::UnreachableError, unreachable.request(unreachable.createUrl("Operator", {})))) {
    EXPECT_THAT(e->message(), Not(HasSubstr(kTestKey)));
  }
  // The first 0.1 is the same pacing as for a successful request. The failures add 60, 120 and
  // 180, each wait 60 longer than the one before, and then the error passes to the caller.
  EXPECT_EQ(clock.pauses(), (std::vector<double>{0.1, 60, 120, 180}));
}

TEST_F(TransportTest, StatusErrorPassesAtOnceWithoutTheKey) {
  serve();
  endpoint wrongKey(service->baseUrl(), kWrongKey, context());
  if (const auto e = THROWN_ERROR(http::StatusError, wrongKey.request(wrongKey.createUrl("Operator", {})))) {
    EXPECT_EQ(e->status(), 403);
    EXPECT_THAT(e->message(), AllOf(HasSubstr("403"), Not(HasSubstr(kWrongKey))));
  }
  // A 403 is an answer, unlike a failed connection, so there is no second request and no long
  // pause.
  EXPECT_EQ(service->requestCount(), 1u);
  EXPECT_EQ(clock.pauses(), std::vector<double>{0.1});
}

TEST_F(TransportTest, BodyThatIsNotJsonFails) {
  serve();
  service->setBody("<html>maintenance</html>");
  EXPECT_ERROR(ep->request(ep->createUrl("Operator", {})), ErrorKind::service, Not(HasSubstr(kTestKey)));
  // A body that cannot be parsed counts as a final failure too: one request, no retry.
  EXPECT_EQ(service->requestCount(), 1u);
}

TEST_F(TransportTest, MissingInformationPageFailsBeforeSending) {
  infoPage = []() -> std::string { throw Error(ErrorKind::usage, "設定 infoPageUrl がありません"); };
  serve();  // the endpoint takes the information page as it is made
  EXPECT_THROW(ep->request(ep->createUrl("Operator", {})), Error);
  EXPECT_EQ(service->requestCount(), 0u);
}

}  // namespace
