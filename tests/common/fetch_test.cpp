// The paced, retried fetches: pauses, retries, reports, limits, turns and what messages show.
#include "net/fetch.h"
#include "common/error.h"

#include "rogue_server.h"
#include "support/expect_error.h"
#include "support/recorders.h"
#include "support/sockets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace kestrune;
using kestrune::testing::RogueServer;
using kestrune::testing::SleepRecorder;

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One pause of 2.5 comes before the first request, then one of the three longer pauses before each
// retry, so a fetch that keeps failing to connect makes four attempts.
fetch::Policy policy(bool reportFailures) {
  fetch::Policy p;
  p.pause = 2.5;
  p.retryPauses = {60, 120, 180};
  p.reportFailures = reportFailures;
  return p;
}

TEST(Fetcher, PausesRetriesAndReportsByOutcome) {
  RogueServer refusing(RogueServer::answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  RogueServer answering(RogueServer::answer(RogueServer::ok("hello")));
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/p";
  // A label longer than 63 characters: the look-up fails on this machine, before any query is sent.
  const std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/p";
  struct Case {
    const char* name;
    std::string url;
    bool reportFailures;
    std::vector<double> pauses;
    size_t failures;                  // FetchFailed events
    std::optional<ErrorKind> thrown;  // none for an answer
  } cases[] = {
      {"answered", answering.url("/p"), true, {2.5}, 0, std::nullopt},
      {"refused page, reported", refusing.url("/p"), true, {2.5}, 1, ErrorKind::service},
      {"refused page, quiet", refusing.url("/p"), false, {2.5}, 0, ErrorKind::service},
      {"no connection, reported", unreachable, true, {2.5, 60, 120, 180}, 4, ErrorKind::network},
      {"no connection, quiet", unreachable, false, {2.5, 60, 120, 180}, 0, ErrorKind::network},
      // No further try can mend these: they fail at once.
      {"a host name that does not resolve", unresolvable, true, {2.5}, 1, ErrorKind::network},
      {"an address without its scheme", "127.0.0.1:1/p", true, {2.5}, 0, ErrorKind::input},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SleepRecorder clock;
    progress::RecordingSink sink;
    fetch::Fetcher fetcher(clock, policy(c.reportFailures));
    if (c.thrown)
      EXPECT_ERROR(fetcher.get(c.url, "Agent", sink), *c.thrown, ::testing::_);
    else
      EXPECT_EQ(fetcher.get(c.url, "Agent", sink).body, "hello");
    EXPECT_EQ(clock.pauses(), c.pauses);
    // Each pause before a further attempt is reported, whether failures are or not.
    std::vector<double> retryPauses;
    std::vector<progress::FetchFailed> failures;
    for (const auto& event : sink.events) {
      if (const auto* pause = std::get_if<progress::RetryPause>(&event))
        retryPauses.push_back(pause->seconds);
      else
        failures.push_back(std::get<progress::FetchFailed>(event));
    }
    EXPECT_EQ(retryPauses, std::vector<double>(c.pauses.begin() + 1, c.pauses.end()));
    ASSERT_EQ(failures.size(), c.failures);
    for (const auto& failed : failures) {
      if (c.thrown == ErrorKind::service) {
        EXPECT_EQ(failed.status, 404);
      } else {
        EXPECT_FALSE(failed.status);
        EXPECT_FALSE(failed.reason.empty());
      }
    }
  }
}

TEST(Fetcher, SendsTheAgentAndChangesItsPauseWhenTold) {
  std::string head;
  std::mutex mutex;
  RogueServer server([&](RogueServer&, int fd, const std::string& request) {
    {
      std::lock_guard l(mutex);
      head = request;
    }
    RogueServer::send(fd, RogueServer::ok("x"));
  });
  SleepRecorder clock;
  progress::NullSink sink;
  fetch::Fetcher fetcher(clock, policy(true));
  // Set before the fetch, 7 replaces the 2.5 of the policy, and the clock must see no trace of the
  // old value.
  fetcher.setPause(7);
  fetcher.get(server.url("/p"), "Kestrune (user- test)", sink);
  EXPECT_EQ(clock.pauses(), std::vector<double>{7});
  std::lock_guard l(mutex);
  EXPECT_NE(head.find("User-Agent: Kestrune (user- test)\r\n"), std::string::npos) << head;
}

TEST(Fetcher, AnAnswerPastItsLimitFailsAtOnce) {
  RogueServer server(RogueServer::answer(RogueServer::ok(std::string(5000, 'x'))));
  SleepRecorder clock;
  progress::RecordingSink sink;
  fetch::Policy p = policy(true);
  p.maxBodyBytes = 1024;
  fetch::Fetcher fetcher(clock, p);
  EXPECT_ERROR(fetcher.get(server.url("/big"), "Agent", sink), ErrorKind::service, ::testing::_);
  EXPECT_EQ(clock.pauses(), std::vector<double>{2.5});
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(server.requests(), 1u);
}

TEST(Fetcher, MessagesShowNeitherTheQueryNorTheSecret) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/p?key=" + secret;
  SleepRecorder clock;
  progress::RecordingSink sink;
  fetch::Fetcher fetcher(clock, policy(true));
  if (const auto e = THROWN_ERROR(http::UnreachableError, fetcher.get(url, "Agent", sink, nullptr, secret))) {
    EXPECT_THAT(e->message(), AllOf(Not(HasSubstr(secret)), Not(HasSubstr("?key"))));
  }
  for (const auto& event : sink.events) {
    if (const auto* failed = std::get_if<progress::FetchFailed>(&event)) {
      EXPECT_EQ(failed->reason.find(secret), std::string::npos);
    }
  }
}

// With turns, a pause starts only once the previous request of any thread has been answered; the
// pauses of several threads never overlap.
TEST(Fetcher, ThreadsTakeTurnsWhenThePolicySaysSo) {
  RogueServer server(RogueServer::answer(RogueServer::ok("x")));
  for (const bool turns : {true, false}) {
    SCOPED_TRACE(turns ? "turns" : "no turns");
    // Each pause really lasts 100 ms; the clock notes how many ran at once.
    std::atomic<int> running{0}, mostAtOnce{0};
    SleepRecorder clock([&](double) {
      const int now = ++running;
      int seen = mostAtOnce.load();
      // Raises the maximum without a lock. When another thread gets in first, the failed exchange
      // loads its value into seen: with now at 2 and a stored 3, seen becomes 3 and the loop ends,
      // leaving the greater number in place.
      while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      --running;
    });
    progress::NullSink sink;
    fetch::Policy p = policy(false);
    p.takeTurns = turns;
    fetch::Fetcher fetcher(clock, p);
    std::vector<std::thread> threads;
    // The three threads share one fetcher and one clock, so their pauses can be counted together;
    // all are joined before the counts are read.
    for (int t = 0; t < 3; ++t) threads.emplace_back([&] { fetcher.get(server.url("/p"), "Agent", sink); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(clock.pauses().size(), 3u);
    if (turns)
      EXPECT_EQ(mostAtOnce.load(), 1);
    else
      EXPECT_GT(mostAtOnce.load(), 1);  // three 100 ms pauses started together
  }
}

// A fetch stops, with no further request, once the token of its work is requested: before its
// first request, or in a pause before another attempt, even under a clock that does not look.
TEST(Fetcher, StopsBeforeItsNextRequestOnceItsWorkIsCancelled) {
  RogueServer answering(RogueServer::answer(RogueServer::ok("hello")));
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/p";
  // A label longer than 63 characters: the look-up fails on this machine, before any query is sent.
  const std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/p";
  struct Case {
    const char* name;
    std::string url;
    int cancelAtPause;  // 0: requested before the fetch begins
    std::vector<double> pauses;
  } cases[] = {
      {"before the first request", answering.url("/p"), 0, {2.5}},
      {"in the first pause", answering.url("/p"), 1, {2.5}},
      {"in the pause before the second try", unreachable, 2, {2.5, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cancel::Token token;
    if (c.cancelAtPause == 0) token.request();
    SleepRecorder clock([&](double) {
      if (static_cast<int>(clock.pauses().size()) == c.cancelAtPause) token.request();
    });
    progress::RecordingSink sink;
    fetch::Fetcher fetcher(clock, policy(true));
    EXPECT_ERROR(fetcher.get(c.url, "Agent", sink, &token), ErrorKind::cancelled, cancel::kMessage);
    EXPECT_EQ(clock.lastToken(), &token);  // the clock was handed the work's token
    EXPECT_EQ(clock.pauses(), c.pauses);
  }
  EXPECT_EQ(answering.requests(), 0u);
}

// The steady clock's pause ends soon after its work is cancelled from another thread.
TEST(SteadyClock, APauseEndsWhenItsWorkIsCancelled) {
  fetch::SteadyClock clock;
  cancel::Token token;
  // Taken before the thread starts, so its 200 ms lie wholly within the measured time. The lower
  // bound shows that the pause did not end before the cancel; the upper one is loose for slow
  // machines but far below the 60 seconds asked for.
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    token.request();
  });
  EXPECT_ERROR(clock.sleep(60, token), ErrorKind::cancelled, cancel::kMessage);
  canceller.join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Without a cancel, the pause lasts its time; nothing, NaN or less than nothing is no pause.
TEST(SteadyClock, APauseLastsItsTimeUnlessCancelled) {
  fetch::SteadyClock clock;
  const cancel::Token token;
  // NaN compares false with everything, so a check such as "seconds <= 0" alone would let it
  // through; it is tried here beside zero and a negative number.
  for (const double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    const auto start = std::chrono::steady_clock::now();
    clock.sleep(seconds, token);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << seconds;  // not a pause of its own
  }
  const auto start = std::chrono::steady_clock::now();
  clock.sleep(0.25, token);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

}  // namespace
