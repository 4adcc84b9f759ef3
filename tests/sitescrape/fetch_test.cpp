// The page fetcher: pacing, retries, the User-Agent, decoding.
#include "sources/site/fetch.h"
#include "common/error.h"
#include "net/http.h"
#include "site_fixture.h"
#include "sources/site/waiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/expect_error.h"
#include "support/sockets.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::FakeSite;
using kestrune::testing::kInfoPage;
using kestrune::testing::SinkRecorder;
using kestrune::testing::SiteRig;
using kestrune::testing::SiteWiring;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using testsupport::bindLoopback;

// A loopback port that refuses connections while the socket is only bound, not listening.
class RefusingPort {
 public:
  // The address is made reusable so that a FakeSite can take the same port once this socket is
  // released.
  RefusingPort() {
    fd_ = testsupport::tcpSocket();
    testsupport::reuseAddress(fd_);
    port_ = bindLoopback(fd_);
  }
  ~RefusingPort() { release(); }
  // Resetting the descriptor makes a second call harmless: the destructor runs after a test's own
  // release and must not close a number that may by then belong to another socket. `port_` is
  // kept, so port() still answers after the release.
  void release() {
    if (fd_ >= 0) testsupport::closeSocket(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts every connection, reads the request and closes without answering.
class DroppingServer {
 public:
  // The socket listens before the thread starts, so a client can connect as soon as the
  // constructor returns.
  DroppingServer() {
    fd_ = testsupport::tcpSocket();
    port_ = bindLoopback(fd_);
    testsupport::listenOn(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        int c = testsupport::acceptOne(fd_);
        if (c < 0) return;
        // The request is read before the close because closing with unread data can reset the
        // connection instead of ending it normally.
        char buf[4096];
        (void)testsupport::readSome(c, buf, sizeof buf);
        testsupport::closeSocket(c);
      }
    });
  }
  // The thread leaves its loop only when acceptOne returns a negative number, so listening has to
  // stop before the join; the other way round the join would wait forever.
  ~DroppingServer() {
    testsupport::stopListening(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
  std::thread thread_;
};

// FakeSite serves this address from area-A1.html, and the tests count its three links to see that
// the page arrived and was parsed.
std::string areaPath() { return "/timetable/railway/area/A1"; }

}  // namespace

TEST(UserAgent, NamesTheProgramTheRunAndTheInfoPage) {
  const std::string ua = userAgent(kInfoPage);
  const std::string head = "Kestrune (user-", tail = std::string(" ") + kInfoPage + ")";
  ASSERT_TRUE(ua.starts_with(head) && ua.ends_with(tail)) << ua;
  // The part between head and tail is the run's number. It is checked to be digits only before
  // std::stoll, which throws on text that is no number.
  const std::string id = ua.substr(head.size(), ua.size() - head.size() - tail.size());
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  EXPECT_EQ(userAgent(kInfoPage), ua);  // fixed for the run
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::stoll(id), now);
  EXPECT_GT(std::stoll(id), now - 600);  // taken when this test program started

  // A real request shows that the header sent is the same string that userAgent returns.
  SiteRig rig;
  sitescrape::http(rig.config(), rig.site.baseUrl() + areaPath());
  ASSERT_EQ(rig.site.hits().size(), 1u);
  EXPECT_EQ(rig.site.hits()[0].userAgent, ua);
}

// The pause comes before the first request too, so a single fetch records one pause of the length
// set.
TEST(Fetch, PausesFirstThenReportsTheAddress) {
  SiteRig rig;
  waiter::setWaitTime(rig.fetcher, 2.5);
  const std::string url = rig.site.baseUrl() + areaPath();
  html::Document page = sitescrape::http(rig.config(), url);
  EXPECT_EQ(page.select(".link-wrap a").size(), 3u);
  EXPECT_THAT(rig.sleeps.pauses(), ElementsAre(2.5));
  EXPECT_THAT(rig.reports.fetched(), ElementsAre(url));
  EXPECT_THAT(rig.reports.failures(), IsEmpty());
}

// Fetches made at the same time (a conversion and a list the page asks for meanwhile) share one
// clock: the site never sees two requests closer than the pause, whoever makes them.
TEST(Fetch, ConcurrentFetchesKeepThePauseBetweenAllRequests) {
  // This test needs real time, since a recorded pause would not keep the requests apart at the
  // server. The three threads share one fetcher, and with it the clock and the wait.
  FakeSite site;
  SinkRecorder reports;
  fetch::SteadyClock clock;  // real pauses
  fetch::Fetcher fetcher{clock, waiter::policy()};
  const double pause = 1;  // the shortest pause there is
  waiter::setWaitTime(fetcher, pause);
  const std::string url = site.baseUrl() + areaPath();
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&] { sitescrape::http({site.baseUrl(), kInfoPage, fetcher, reports}, url); });
  // The hits are read only after each caller has finished, so all three requests are in the log.
  for (auto& c : callers) c.join();

  std::vector<std::chrono::steady_clock::time_point> times;
  for (const auto& hit : site.hits()) times.push_back(hit.at);
  ASSERT_EQ(times.size(), 3u);
  std::sort(times.begin(), times.end());
  // Three requests give two gaps. They are measured on arrival at the server, where a request can
  // be a little late and the next one less so, hence a gap of 0.96 s is accepted for a pause of 1
  // s.
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(std::chrono::duration<double>(times[i] - times[i - 1]).count(), pause * 0.96) << "request " << i;
}

// No fixture exists for line NOPE, so FakeSite answers 404. It logs a request before answering, so
// one hit together with the single ordinary pause of 1 s proves that nothing was retried.
TEST(Fetch, RefusedPageFailsAtOnceWithoutRetry) {
  SiteRig rig;
  if (const auto e =
          THROWN_ERROR(kestrune::http::StatusError,
                       sitescrape::http(rig.config(), rig.site.baseUrl() + "/timetable/railway/line/NOPE"))) {
    EXPECT_EQ(e->status(), 404);
  }
  EXPECT_THAT(rig.sleeps.pauses(), ElementsAre(1.0));
  const auto failures = rig.reports.failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].status, 404);
  EXPECT_THAT(rig.reports.fetched(), IsEmpty());
  EXPECT_EQ(rig.site.hits().size(), 1u);
}

TEST(Fetch, ThreeFailedConnectionsThenSuccess) {
  RefusingPort port;
  std::unique_ptr<FakeSite> site;
  // The site opens during the last retry pause.
  SiteWiring wiring([&](double s) {
    // 180 s is the last of the retry pauses. The port is released first because FakeSite binds the
    // same number, and its constructor returns only when the server is running, so the fourth
    // attempt finds it open.
    if (s == 180) {
      port.release();
      site = std::make_unique<FakeSite>(port.port());
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(port.port());
  html::Document page = sitescrape::http(wiring.configFor(base), base + areaPath());
  EXPECT_EQ(page.select(".link-wrap a").size(), 3u);
  // The first second is the ordinary pause before a request; the waits after failed connections
  // then grow by 60 s each time.
  EXPECT_THAT(wiring.sleeps.pauses(), ElementsAre(1.0, 60.0, 120.0, 180.0));
  const auto failures = wiring.reports.failures();
  ASSERT_EQ(failures.size(), 3u);
  // No answer came back, so a failure carries a reason but no status, unlike the 404 of a refused
  // page.
  for (const auto& f : failures) {
    EXPECT_FALSE(f.status);
    EXPECT_FALSE(f.reason.empty());
  }
  EXPECT_THAT(wiring.reports.fetched(), ElementsAre(base + areaPath()));
}

TEST(Fetch, FourFailedConnectionsGiveUp) {
  RefusingPort port;
  SiteWiring wiring;
  const std::string base = "http://127.0.0.1:" + std::to_string(port.port());
  EXPECT_THROW(sitescrape::http(wiring.configFor(base), base + areaPath()), kestrune::http::UnreachableError);
  EXPECT_THAT(wiring.sleeps.pauses(), ElementsAre(1.0, 60.0, 120.0, 180.0));
  // Four attempts have three retry pauses between them: the last failure is reported and thrown
  // without another wait.
  EXPECT_EQ(wiring.reports.failures().size(), 4u);
  EXPECT_THAT(wiring.reports.fetched(), IsEmpty());
}

TEST(Fetch, DroppedConnectionIsPassedOnWithoutRetry) {
  DroppingServer server;
  SiteWiring wiring;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // The request was sent, so this is no failure to connect; and no status was received.
  EXPECT_ERROR(sitescrape::http(wiring.configFor(base), base + areaPath()), ErrorKind::network, ::testing::_);
  // One pause means one attempt. The error reaches the caller without being reported as a failure,
  // which sets it apart from a refused page or a failed connection.
  EXPECT_THAT(wiring.sleeps.pauses(), ElementsAre(1.0));
  EXPECT_THAT(wiring.reports.failures(), IsEmpty());
  EXPECT_THAT(wiring.reports.fetched(), IsEmpty());
}

TEST(Fetch, PagesAreDecodedByTheirDeclaredCharset) {
  SiteRig rig;
  struct Case {
    const char* station;
    const char* dest;
    const char* short_;
  };
  const Case cases[] = {
      // 0x8160 is U+FF5E in the Windows form of Shift_JIS, as browsers read it.
      {"s4", "甲\uFF5E先方", "[快]甲\uFF5E先方"},
      {"e1", "丁", "[普]丁"},  // EUC-JP
      {"s1", "丁", "[普]丁"},  // UTF-8
  };
  // FakeSite ignores the query of a station address, so the date does not choose the page; only
  // the station's code does.
  for (const auto& c : cases) {
    html::Document page =
        sitescrape::http(rig.config(), rig.site.baseUrl() + "/timetable/railway/station/" + c.station + "?dt=20201017");
    auto listing = page.selectFirst(".tab-content-inner ul");
    ASSERT_TRUE(listing) << c.station;
    // The destination is checked both as an attribute and as text, so decoding has to be right in
    // both places.
    EXPECT_EQ(listing->attr("data-dest"), c.dest) << c.station;
    EXPECT_EQ(page.selectFirst(".dest")->text(), c.short_) << c.station;
  }
}

// Only the digits are converted: the full-width letters Ａ and ｂ stay, even next to a digit, and an
// empty text gives an empty text.
TEST(FullNumberToHalf, OnlyFullWidthDigitsChange) {
  const std::pair<const char*, const char*> cases[] = {
      {"１２番線", "12番線"}, {"０１２３４５６７８９", "0123456789"}, {"Ａ番線 a1", "Ａ番線 a1"}, {"", ""},
      {"３ｂ", "3ｂ"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(fullNumberToHalf(in), out) << in;
}
