// The page server in process: Host and Origin checks, the page folder's boundary, the event
// stream, the end of the run when the page closes, and the page operations' failure rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <thread>

#include "../sitescrape/fake_site.h"
#include "app/app.h"
#include "app/driver.h"
#include "app/page_functions.h"
#include "app/settings.h"
#include "app/source.h"
#include "app/version.h"
#include "page/page_server.h"
#include "page/start_up.h"
#include "page_shell_http.h"
#include "platform/open_file.h"
#include "source_fixture.h"
#include "sources/site/page_cache.h"
#include "sources/site/waiter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrune::shell::PageServer;

namespace {

class PageServerTest : public ::testing::Test {
 protected:
  kestrune::shell::App app;  // the test's own program state
  void SetUp() override {
    fs::create_directories(root_ / "web" / "sub");
    fs::create_directories(root_ / "web" / "dir");
    write(root_ / "web" / "main.html", "<p>PAGE</p>");
    write(root_ / "web" / "sub" / "app.js", "var APP = 1;");
    write(root_ / "web" / "dir" / "inner.txt", "INNER");
    write(root_ / "secret.txt", "SECRET");
    // Links that lead out of the web folder, where the system lets a test make them (Windows
    // needs a privilege for links; without them the two addresses simply do not exist).
    std::error_code noLinks;
    fs::create_symlink(root_ / "secret.txt", root_ / "web" / "link.txt", noLinks);
    fs::create_directory_symlink(root_, root_ / "web" / "up", noLinks);
  }
  void TearDown() override {
    if (server_) {
      server_->stop();
      if (run_.valid()) run_.wait();
    }
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  void start(std::chrono::milliseconds grace = 300ms) {
    PageServer::Options o;
    o.webDir = (root_ / "web").string();
    o.reconnectGrace = grace;
    o.heartbeat = 50ms;
    server_ = std::make_unique<PageServer>(o);
    server_->addOperation("echo", [](const boost::json::array& a) { return boost::json::value(a); });
    ASSERT_TRUE(server_->bind(0));
    port_ = server_->port();
    auth_ = pagetest::cookieHeader(port_, server_->token());
    run_ = std::async(std::launch::async, [this] { return server_->run(); });
  }

  kestrune::testing::TempFolder folder_{"kestrune-page"};
  const fs::path root_ = folder_.path();
  std::unique_ptr<PageServer> server_;
  std::future<bool> run_;
  int port_ = 0;
  std::string auth_;  // the cookie of the server's token
};

TEST_F(PageServerTest, AnswersOnlyItsOwnHostNames) {
  start();
  const std::string p = std::to_string(port_);
  struct Case {
    std::string header;
    int status;
  } cases[] = {
      {"Host: 127.0.0.1:" + p + "\r\n", 200},
      {"Host: localhost:" + p + "\r\n", 200},
      {"Host: attacker.example:" + p + "\r\n", 403},  // a rebound name
      {"Host: 127.0.0.1\r\n", 403},
      {"Host: 127.0.0.1:" + std::to_string(port_ + 1) + "\r\n", 403},
      {"Host: localhost.attacker.example:" + p + "\r\n", 403},
      {"", 403},
  };
  // The body is checked besides the status, so a refusal that still carried the page's text would
  // fail.
  for (const auto& c : cases) {
    auto r = pagetest::request(port_, "GET", "/main.html", c.header);
    EXPECT_EQ(r.status, c.status) << c.header;
    EXPECT_EQ(r.body.find("PAGE") != std::string::npos, c.status == 200) << c.header;
  }
  // The event stream and operation calls are behind the same check.
  EXPECT_EQ(pagetest::request(port_, "GET", "/events", "Host: attacker.example:" + p + "\r\n").status, 403);
  // The Origin here is the right one, so the 403 can come from the Host header alone.
  EXPECT_EQ(pagetest::request(port_, "POST", "/call/echo",
                              "Host: attacker.example:" + p + "\r\n" + pagetest::originHeader(port_), "[1]")
                .status,
            403);
}

TEST_F(PageServerTest, OperationCallsNeedThePagesOwnOrigin) {
  start();
  const std::string p = std::to_string(port_);
  struct Case {
    std::string origin;
    int status;
  } cases[] = {
      {"Origin: http://127.0.0.1:" + p + "\r\n", 200},
      {"Origin: http://localhost:" + p + "\r\n", 200},
      {"", 403},
      {"Origin: null\r\n", 403},
      {"Origin: http://attacker.example\r\n", 403},
      {"Origin: http://127.0.0.1:" + p + ".attacker.example\r\n", 403},
      {"Origin: https://127.0.0.1:" + p + "\r\n", 403},
      {"Origin: http://127.0.0.1:" + std::to_string(port_ + 1) + "\r\n", 403},
  };
  for (const auto& c : cases) {
    auto r =
        pagetest::request(port_, "POST", "/call/echo", pagetest::hostHeader(port_) + auth_ + c.origin, R"(["駅", 2])");
    EXPECT_EQ(r.status, c.status) << c.origin;
    if (c.status == 200) {
      EXPECT_EQ(boost::json::parse(r.body), boost::json::parse(R"(["駅", 2])"));
    }
  }
}

TEST_F(PageServerTest, ServesOnlyRegularFilesInsideTheWebFolder) {
  start();
  const auto host = pagetest::hostHeader(port_);
  auto page = pagetest::request(port_, "GET", "/main.html", host);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("text/html"), std::string::npos);
  auto script = pagetest::request(port_, "GET", "/sub/app.js", host);
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.head.find("text/javascript"), std::string::npos);
  EXPECT_EQ(script.body, "var APP = 1;");

  // The targets go out exactly as written. They try plain and percent-encoded dots, a double
  // encoding (%252e becomes %2e when decoded once and a dot when decoded twice), backslashes, and
  // absolute paths: /tmp/x/secret.txt is sent as /%2ftmp/x/secret.txt, which decodes to
  // //tmp/x/secret.txt.
  const std::string outside[] = {
      "/../secret.txt",
      "/sub/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E%2Fsecret.txt",
      "/..%2fsecret.txt",
      "/sub/%2e%2e/%2e%2e/secret.txt",
      "/%252e%252e/secret.txt",
      "/..\\secret.txt",
      "/%2e%2e%5csecret.txt",
      "/" + (root_ / "secret.txt").string(),
      "/%2f" + (root_ / "secret.txt").string().substr(1),
      "/link.txt",       // a symlink that leads out
      "/up/secret.txt",  // a folder symlink that leads out
      "/dir",            // folders are not listed
      "/dir/",
      "/./main.html/../../secret.txt",
  };
  // No single status is demanded, since a malformed target and a missing file may be refused
  // differently. What counts is that neither the file's text nor a listing of the folder comes
  // back.
  for (const auto& target : outside) {
    auto r = pagetest::request(port_, "GET", target, host);
    EXPECT_NE(r.status, 200) << target;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("inner.txt"), std::string::npos) << target;
  }
}

TEST_F(PageServerTest, PushesPageFunctionCallsInOrderToEveryOpenPage) {
  start();
  std::string firstA, firstB;
  int a = pagetest::openEvents(port_, server_->token(), &firstA);
  int b = pagetest::openEvents(port_, server_->token(), &firstB);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  while (server_->openStreams() < 2) std::this_thread::sleep_for(10ms);

  // A call names the page operation whose work made it, when there is one.
  server_->call("", "jsSetLength", 3);
  server_->call("getTrainData", "jsSetMessage", "('(1) 駅リスト生成中',){}");
  server_->retryPause("getTrainData", 60);
  server_->progress("getTrainData", {{"stage", "siteLine"}, {"done", 0}, {"total", 1}});
  server_->call("getEkitanLineList", "jsSetFetched", "http://127.0.0.1/a");
  server_->call("", "jsSetError", "error：('x',){}");

  // The pause is an event of its own (its data is checked below).
  const std::string pauseHead = "event: pause\ndata: ";
  const std::string expected[] = {
      R"(data: {"name":"jsSetLength","argument":3})",
      R"(data: {"name":"jsSetMessage","argument":"('(1) 駅リスト生成中',){}","operation":"getTrainData"})",
      pauseHead,
      // The structured progress is an event of its own, naming its operation.
      "event: progress\n"
      R"(data: {"stage":"siteLine","done":0,"total":1,"operation":"getTrainData"})",
      R"(data: {"name":"jsSetFetched","argument":"http://127.0.0.1/a","operation":"getEkitanLineList"})",
      R"(data: {"name":"jsSetError","argument":"error：('x',){}"})",
  };
  for (auto [fd, first] : {std::pair{a, firstA}, std::pair{b, firstB}}) {
    std::string got =
        first + pagetest::readUntil(fd, [](const std::string& s) { return s.find("jsSetError") != std::string::npos; });
    const std::size_t pause = got.find(pauseHead);
    ASSERT_NE(pause, std::string::npos) << got;
    const std::size_t data = pause + pauseHead.size();
    EXPECT_EQ(boost::json::parse(got.substr(data, got.find('\n', data) - data)),
              boost::json::parse(R"({"seconds":60.0,"operation":"getTrainData"})"));
    // A page learns the run state as soon as it connects.
    EXPECT_NE(got.find("event: state\ndata: {\"running\":false}"), std::string::npos);
    std::size_t at = 0;
    for (const auto& frame : expected) {
      std::size_t found = got.find(frame == pauseHead ? frame : frame + "\n\n", at);
      ASSERT_NE(found, std::string::npos) << frame << "\nin\n" << got;
      at = found + frame.size();
    }
    testsupport::closeSocket(fd);
  }
}

// The page shell's relay passes every call on, and keeps in the run status only what the running
// conversion (the operation getTrainData) shows, its retry pauses included.
TEST_F(PageServerTest, TheRelayKeepsOnlyTheRunsCallsInTheRunStatus) {
  PageServer server(PageServer::Options{});  // not serving: no page hears the calls
  auto session = std::make_shared<kestrune::shell::PageSession>();
  auto relay = kestrune::shell::pageRelay(server, session);
  session->status.start();
  relay->call("getEkitanLineList", "jsSetMessage", "('a list',){}");
  relay->retryPause("getEkitanLineList", 60);
  auto run = session->status.snapshot().at("run").as_object();
  EXPECT_TRUE(run.at("message").is_null());
  EXPECT_FALSE(run.contains("retryLeft"));

  relay->call("getTrainData", "jsSetMessage", "('the run',){}");
  relay->retryPause("getTrainData", 60);
  run = session->status.snapshot().at("run").as_object();
  EXPECT_EQ(run.at("message"), boost::json::value("('the run',){}"));
  ASSERT_TRUE(run.contains("retryLeft"));
  EXPECT_GT(run.at("retryLeft").as_double(), 50);

  // The run's structured progress: one view per stage, the latest of each; a list's is not kept,
  // and a new run starts with none.
  auto view = [](const char* stage, int done, boost::json::value total) {
    return boost::json::object{{"stage", stage}, {"done", done}, {"total", std::move(total)}};
  };
  relay->progress("getEkitanLineList", view("siteList", 1, 1));
  relay->progress("getTrainData", view("siteLine", 0, 1));
  relay->progress("getTrainData", view("siteLine", 1, 1));
  relay->progress("getTrainData", view("siteStations", 0, 4));
  relay->progress("getTrainData", view("siteStations", 1, 4));
  relay->progress("getTrainData", view("converting", 0, nullptr));
  EXPECT_EQ(session->status.snapshot().at("run").at("progress"),
            (boost::json::array{view("siteLine", 1, 1), view("siteStations", 1, 4), view("converting", 0, nullptr)}));
  session->status.start();
  EXPECT_TRUE(session->status.snapshot().at("run").at("progress").as_array().empty());
}

TEST_F(PageServerTest, EndsWhenThePageClosesAndNoneComesBack) {
  start(300ms);
  int fd = pagetest::openEvents(port_, server_->token());
  ASSERT_GE(fd, 0);
  // Nothing ends while a page is open.
  EXPECT_EQ(run_.wait_for(600ms), std::future_status::timeout);
  testsupport::closeSocket(fd);
  ASSERT_EQ(run_.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(run_.get());  // ended by the page, not by stop()
}

TEST_F(PageServerTest, AReloadWithinTheGraceKeepsRunning) {
  start(1500ms);
  int fd = pagetest::openEvents(port_, server_->token());
  ASSERT_GE(fd, 0);
  testsupport::closeSocket(fd);
  while (server_->openStreams() > 0) std::this_thread::sleep_for(10ms);
  int again = pagetest::openEvents(port_, server_->token());  // the reloaded page
  ASSERT_GE(again, 0);
  EXPECT_EQ(run_.wait_for(3s), std::future_status::timeout);
  testsupport::closeSocket(again);
  ASSERT_EQ(run_.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(run_.get());
}

TEST_F(PageServerTest, SleepReturnsEarlyWhenTheServerStops) {
  start();
  // Asks for a minute on another thread. False tells the caller that the sleep was cut short;
  // TearDown then calls stop() a second time, so stop() has to bear repetition.
  auto sleeping = std::async(std::launch::async, [this] { return server_->sleepFor(60); });
  EXPECT_EQ(sleeping.wait_for(100ms), std::future_status::timeout);
  server_->stop();
  ASSERT_EQ(sleeping.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sleeping.get());
}

// Such lengths do not fit the integer clock types: 1e10 s is 1e19 ns, above the 64-bit limit of
// about 9.2e18, and 1e19 is too large even as whole seconds. An unguarded conversion could give a
// time in the past and end the sleep at once.
TEST_F(PageServerTest, AHugeOrInfiniteSleepStillWaitsUntilTheServerStops) {
  start();
  std::vector<std::future<bool>> sleeping;
  for (double seconds : {1e10, 1e19, 1e308, std::numeric_limits<double>::infinity()})
    sleeping.push_back(std::async(std::launch::async, [this, seconds] { return server_->sleepFor(seconds); }));
  for (auto& s : sleeping) EXPECT_EQ(s.wait_for(200ms), std::future_status::timeout);
  server_->stop();
  for (auto& s : sleeping) {
    ASSERT_EQ(s.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(s.get());
  }
}

TEST_F(PageServerTest, OpenEventStreamsNeverStarveTheOperations) {
  start(60s);
  std::vector<int> streams;
  int refused = 0;
  for (int i = 0; i < 60; ++i) {
    int fd = pagetest::openEvents(port_, server_->token());
    if (fd >= 0)
      streams.push_back(fd);
    else
      ++refused;
  }
  EXPECT_GE(streams.size(), 1u);
  EXPECT_GT(refused, 0);
  // A refused stream is told so at once, and its connection is closed.
  auto r = pagetest::request(port_, "GET", "/events", pagetest::hostHeader(port_) + auth_);
  EXPECT_EQ(r.status, 503);
  EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << r.head;
  // Operations are still answered (the request gives up after 10 s).
  auto echo = pagetest::request(port_, "POST", "/call/echo",
                                pagetest::hostHeader(port_) + pagetest::originHeader(port_) + auth_, "[1]");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, "[1]");
  for (int fd : streams) testsupport::closeSocket(fd);
}

TEST_F(PageServerTest, ABodyPastTheLimitIsRefusedUnread) {
  start();
  const std::string headers = pagetest::hostHeader(port_) + pagetest::originHeader(port_) + auth_;
  // 100 MB announced, none of it sent: the answer comes without waiting for the body.
  int fd = pagetest::connectTo(port_);
  ASSERT_GE(fd, 0);
  pagetest::sendAll(fd, "POST /call/echo HTTP/1.1\r\n" + headers + "Content-Length: 104857600\r\n\r\n[");
  std::string got =
      pagetest::readUntil(fd, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; });
  close(fd);
  EXPECT_EQ(got.rfind("HTTP/1.1 413", 0), 0u) << got;
  // A body without a length is refused as well; a body within the limit is taken.
  auto chunked = pagetest::request(port_, "POST", "/call/echo", headers + "Transfer-Encoding: chunked\r\n", "");
  EXPECT_EQ(chunked.status, 411);
  auto ok = pagetest::request(port_, "POST", "/call/echo", headers, "[\"" + std::string(1 << 20, 'a') + "\"]");
  EXPECT_EQ(ok.status, 200);
}

// Records page-function calls in place of the pages.
struct Recorder : kestrune::shell::PageFunctions {
  std::mutex m;
  std::vector<std::pair<std::string, boost::json::value>> calls;
  std::vector<std::string> operations;  // of each call
  void call(std::string_view operation, std::string_view name, const boost::json::value& argument) override {
    std::lock_guard l(m);
    calls.emplace_back(std::string(name), argument);
    operations.emplace_back(operation);
  }
  void retryPause(std::string_view, double) override {}
  void progress(std::string_view, const boost::json::object&) override {}
};

class PageOperationsTest : public PageServerTest {
 protected:
  void SetUp() override {
    PageServerTest::SetUp();
    recorder_ = std::make_shared<Recorder>();
    app.setPageFunctions(recorder_);
    start();
    kestrune::shell::registerPageOperations(*server_, app);
  }
  void TearDown() override {
    app.setPageFunctions(nullptr);
    PageServerTest::TearDown();
  }
  pagetest::Reply call(const std::string& name, const std::string& args) {
    return pagetest::request(port_, "POST", "/call/" + name,
                             pagetest::hostHeader(port_) + pagetest::originHeader(port_) + auth_, args);
  }
  std::shared_ptr<Recorder> recorder_;
};

// The bound is 1 itself: 1 is taken as it is, while 0.999 falls back to 2 and is not rounded up.
TEST_F(PageOperationsTest, SetWaitTakesOneOrMoreAndOtherwiseTwo) {
  struct Case {
    const char* arg;
    double expected;
  } cases[] = {{"0.5", 2}, {"0", 2}, {"-3", 2}, {"1", 1}, {"1.5", 1.5}, {"3600", 3600}, {"0.999", 2}};
  for (const auto& c : cases) {
    // 7 is no expected result, so a call that changed nothing cannot pass.
    app.setSiteWait(7);
    auto r = call("setWait", std::string("[") + c.arg + "]");
    EXPECT_EQ(r.status, 200) << c.arg;
    EXPECT_DOUBLE_EQ(app.siteFetcher().pause(), c.expected) << c.arg;
    // The page shows the answer: the rule is applied by the program only.
    EXPECT_DOUBLE_EQ(boost::json::parse(r.body).to_number<double>(), c.expected) << c.arg;
  }
}

TEST_F(PageOperationsTest, SetWaitWithANonNumberIsAnErrorOnThePageAndChangesNothing) {
  // A text that looks like a number and a truth value count as non-numbers too: nothing is
  // converted.
  for (const char* arg : {R"("3")", "true", "null", "[]"}) {
    app.setSiteWait(4);
    recorder_->calls.clear();
    auto r = call("setWait", std::string("[") + arg + "]");
    EXPECT_EQ(r.status, 500) << arg;
    EXPECT_DOUBLE_EQ(app.siteFetcher().pause(), 4) << arg;
    ASSERT_EQ(recorder_->calls.size(), 1u) << arg;
    EXPECT_EQ(recorder_->calls[0].first, "jsSetError");
    EXPECT_EQ(std::string(recorder_->calls[0].second.as_string()).rfind("error：", 0), 0u);
    // The loop clears calls but not operations, so the newest entry is read from the back.
    EXPECT_EQ(recorder_->operations.back(), "setWait");
  }
}

// A refused value of any length is quoted short: its head and tail around "…".
TEST_F(PageOperationsTest, SetWaitQuotesARefusedValueShort) {
  const std::string huge = "\"" + std::string("頭") + std::string(100000, 'x') + "尾\"";
  recorder_->calls.clear();
  auto r = call("setWait", "[" + huge + "]");
  EXPECT_EQ(r.status, 500);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  const std::string shown(recorder_->calls[0].second.as_string());
  const std::string quoted = "(受け取った値: \"頭" + std::string(28, 'x') + "…" + std::string(7, 'x') + "尾\")";
  EXPECT_NE(shown.find(quoted), std::string::npos) << shown;
  EXPECT_LT(shown.size(), 300u);
}

// 3600 is still taken in the test above, so 3600.5 lies just past the bound. Unlike a value below
// 1, which becomes 2, one that is too large is an error, and its message must name the limit.
TEST_F(PageOperationsTest, SetWaitRefusesAPauseAboveTheGreatestAndKeepsTheOneInForce) {
  for (const char* arg : {"3600.5", "1e10", "1e19", "1e308"}) {
    app.setSiteWait(4);
    recorder_->calls.clear();
    auto r = call("setWait", std::string("[") + arg + "]");
    EXPECT_EQ(r.status, 500) << arg;
    EXPECT_DOUBLE_EQ(app.siteFetcher().pause(), 4) << arg;
    ASSERT_EQ(recorder_->calls.size(), 1u) << arg;
    const std::string shown(recorder_->calls[0].second.as_string());
    EXPECT_NE(shown.find("3600"), std::string::npos) << shown;
  }
}

TEST_F(PageOperationsTest, GetVersionAnswersTheVersionText) {
  auto r = call("getVersion", "[]");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(boost::json::parse(r.body), boost::json::value(kestrune::shell::kVersion));
}

// The page's list of sources is the program's table, in its order, with each source's kind.
TEST_F(PageOperationsTest, GetSourcesAnswersTheSourceTable) {
  auto r = call("getSources", "[]");
  ASSERT_EQ(r.status, 200);
  const auto answer = boost::json::parse(r.body).as_array();
  const auto table = kestrune::shell::sources();
  ASSERT_EQ(answer.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& row = answer[i].as_array();
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].as_string(), table[i]->name());
    EXPECT_EQ(row[1].as_string(), table[i]->displayName());
    EXPECT_EQ(row[2].as_string(), table[i]->family());
  }
  // The loop compares the answer with the table it was made from, so a changed text would pass
  // there; this literal row pins one source's name, title and kind.
  EXPECT_EQ(answer[1], boost::json::parse(R"(["ODPTchallenge","公共交通オープンデータチャレンジ","odpt"])"));
}

TEST_F(PageOperationsTest, AFailedListIsShownOnThePageAndAnswersNoList) {
  // An endpoint name outside the table fails however far the sources have come.
  auto r = call("getODPTOperatorList", R"(["noSuchEndpoint"])");
  EXPECT_EQ(r.status, 500);
  auto body = boost::json::parse(r.body).as_object();
  // Tells the page that the failure has already been shown through jsSetError, which the single
  // recorded call confirms.
  EXPECT_TRUE(body.at("reported").as_bool());
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].first, "jsSetError");
  EXPECT_EQ(recorder_->operations[0], "getODPTOperatorList");
  const std::string shown(recorder_->calls[0].second.as_string());
  EXPECT_EQ(shown.rfind("error：(", 0), 0u) << shown;
}

// The page's button: empties the cache folder, but not while a conversion may be writing there.
TEST_F(PageOperationsTest, ClearPageCacheEmptiesTheFolderButNotDuringARun) {
  kestrune::testing::FakeSite site;
  kestrune::shell::Settings s = kestrune::shell::testing::siteSettings(site.baseUrl());
  s.pageCacheFolder = (root_ / "cache").string();
  app.setSettings(s);
  app.setOutputDir((root_ / "out").string());
  fs::create_directories(root_ / "cache");
  fs::create_directories(root_ / "out");
  write(root_ / "cache" / "old.page", "x");

  std::promise<void> paused, release;
  auto released = release.get_future().share();
  std::atomic<bool> first{true};
  app.siteClock().setSleep([&](double, const kestrune::cancel::Token&) {
    if (first.exchange(false)) {
      paused.set_value();
      released.wait();
    }
  });
  auto run = std::async(std::launch::async, [&] {
    return call("getTrainData",
                R"(["ekitan", {"lineName": "テスト線", "lineId": "L1", "inputDate": "20201017"}, "json", {}])");
  });
  paused.get_future().wait();
  auto refused = call("clearPageCache", "[]");
  EXPECT_EQ(refused.status, 500);
  EXPECT_TRUE(fs::exists(root_ / "cache" / "old.page"));
  release.set_value();
  EXPECT_EQ(run.get().status, 200);

  auto cleared = call("clearPageCache", "[]");
  EXPECT_EQ(cleared.status, 200);
  EXPECT_EQ(boost::json::parse(cleared.body), boost::json::value(10));  // the run's pages
  // The cache's own subfolder keeps its marker only; the folder's other files are not the cache's.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(kestrune::sitescrape::PageCache::pagesFolder(root_ / "cache")))
    left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"kestrune-page-cache.txt"});
  EXPECT_TRUE(fs::exists(root_ / "cache" / "old.page"));
  app.siteClock().setSleep(nullptr);
  app.setSettings({});
}

// The result of a run reaches the page with its summary, stays available to pages that come later,
// and its folder (only the folder of a file written in this run) can be opened.
TEST_F(PageOperationsTest, ARunsResultIsKeptAndOnlyItsFolderCanBeOpened) {
  std::vector<std::string> opened;
  // Records the path instead of opening a window on the machine that runs the tests.
  app.setFileOpener([&](const std::string& path) { opened.push_back(path); });
  app.setOutputDir((root_ / "out").string());
  fs::create_directories(root_ / "out");
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/shell/small_record.json");
  std::stringstream record;
  record << in.rdbuf();
  // The record is passed as a string, so it is JSON text inside JSON and is escaped once more by
  // serialize.
  boost::json::array args{"json", boost::json::object{{"jsonData", record.str()}}, "json", boost::json::object{}};

  auto r = call("getTrainData", boost::json::serialize(args));
  ASSERT_EQ(r.status, 200) << r.body;
  {
    // Everything the run showed the page is the run operation's.
    std::lock_guard l(recorder_->m);
    ASSERT_FALSE(recorder_->operations.empty());
    for (const auto& operation : recorder_->operations) EXPECT_EQ(operation, "getTrainData");
  }
  auto answer = boost::json::parse(r.body).as_object();
  const std::string path(answer.at("path").as_string());
  EXPECT_EQ(fs::path(path).parent_path(), root_ / "out");
  EXPECT_EQ(answer.at("summaryText"), "駅 2・ダイヤ 1・種別 1・列車 1 本 (20201001改正: 下り 1 本、上り 0 本)");
  EXPECT_TRUE(answer.at("warnings").as_array().empty());

  auto state = boost::json::parse(call("getRunState", "[]").body).as_object();
  EXPECT_FALSE(state.at("run").at("running").as_bool());
  // A page that connects later did not get the answer above; it learns the path of the result from
  // the run state.
  EXPECT_EQ(state.at("run").at("outcome").at("path"), boost::json::value(path));

  // The second path lies in the right folder but was not written by this run, so being in the
  // output folder is not enough.
  for (const std::string& other : {std::string("/etc/passwd"), (root_ / "out" / "other.json").string()}) {
    auto refused = call("openFolder", boost::json::serialize(boost::json::array{boost::json::value(other)}));
    EXPECT_EQ(refused.status, 500) << other;
  }
  // The refusals must come before the opener is reached, not after.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(call("openFolder", boost::json::serialize(boost::json::array{boost::json::value(path)})).status, 200);
  // The page sends the file's path, and the opener receives the folder that holds it.
  EXPECT_EQ(opened, std::vector<std::string>{(root_ / "out").string()});
  // Nothing runs now: a cancel has nothing to stop.
  EXPECT_EQ(boost::json::parse(call("cancelConversion", "[]").body), boost::json::value(false));
  // The opener refers to the local list opened, so it must not outlive this test.
  app.setFileOpener(nullptr);
}

}  // namespace
