// The page server against hostile clients, spoken to over raw sockets: header floods, bodies
// framed by Transfer-Encoding, half-sent requests, too many connections, a second server on the
// port, pipelined requests, framing by other sites, and callers without the token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "page/page_gate.h"
#include "page/page_server.h"
#include "page_shell_http.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrune::shell::PageServer;

namespace {

bool hasHead(const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }

// Counts the answers (status lines) in what a connection received.
int answers(const std::string& received) {
  int n = 0;
  for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos; at = received.find("HTTP/1.1 ", at + 1))
    ++n;
  return n;
}

class HostileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "web");
    std::ofstream(root_ / "web" / "main.html") << "<p>PAGE</p>";
    std::ofstream(root_ / "web" / "app.js") << "var APP = 1;";
  }
  void TearDown() override {
    for (int fd : open_) testsupport::closeSocket(fd);
    if (server_) {
      server_->stop();
      if (run_.valid()) run_.wait();
    }
  }

  void start(PageServer::Options o = {}) {
    o.webDir = (root_ / "web").string();
    o.reconnectGrace = 60s;
    server_ = std::make_unique<PageServer>(o);
    server_->addOperation("echo", [](const boost::json::array& a) { return boost::json::value(a); });
    ASSERT_TRUE(server_->bind(0));
    port_ = server_->port();
    host_ = pagetest::hostHeader(port_);
    auth_ = pagetest::cookieHeader(port_, server_->token());
    run_ = std::async(std::launch::async, [this] { return server_->run(); });
  }

  // A connection that the test closes at its end.
  int connection() {
    const int fd = pagetest::connectTo(port_);
    if (fd >= 0) open_.push_back(fd);
    return fd;
  }
  // Sends `bytes` on a fresh connection and reads until `done` or the peer closes.
  std::string exchange(const std::string& bytes, bool (*done)(const std::string&) = hasHead) {
    const int fd = connection();
    pagetest::sendAll(fd, bytes);
    return pagetest::readUntil(fd, done);
  }
  std::string call(const std::string& name, const std::string& body, const std::string& extra = "") {
    return "POST /call/" + name + " HTTP/1.1\r\n" + host_ + pagetest::originHeader(port_) + auth_ + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  kestrune::testing::TempFolder folder_{"kestrune-gate"};
  const fs::path root_ = folder_.path();
  std::unique_ptr<PageServer> server_;
  std::future<bool> run_;
  int port_ = 0;
  std::string host_, auth_;
  std::vector<int> open_;
};

// A header section that never ends is refused at the bound, and the bound holds for any number of
// header lines; one just within it is served.
TEST_F(HostileClientTest, AHeaderSectionPastSixtyFourKibibytesIsRefused) {
  start();
  const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  std::string flood = "GET /main.html HTTP/1.1\r\n" + host_;
  while (flood.size() < 80 * 1024) flood += line;
  const std::string refused = exchange(flood);  // no blank line: the section never ends
  EXPECT_EQ(refused.rfind("HTTP/1.1 431", 0), 0u) << refused.substr(0, 200);

  std::string within = "GET /main.html HTTP/1.1\r\n" + host_;
  while (within.size() + line.size() < 60 * 1024) within += line;
  const std::string served = exchange(within + "\r\n", [](const std::string& s) { return s.find("PAGE") != s.npos; });
  EXPECT_EQ(served.rfind("HTTP/1.1 200", 0), 0u) << served.substr(0, 200);
}

// A body framed by Transfer-Encoding is refused unread, whatever the case or the list of codings;
// so is a length past the bound or one that is not a single number.
TEST_F(HostileClientTest, BodiesAreFramedByOneContentLengthWithinTheBound) {
  start();
  struct Case {
    std::string header;
    const char* status;
  } cases[] = {
      {"Transfer-Encoding: chunked\r\n", "411"},
      {"Transfer-Encoding: Chunked\r\n", "411"},
      {"transfer-encoding: CHUNKED\r\n", "411"},
      {"Transfer-Encoding: gzip, chunked\r\n", "411"},
      {"Transfer-Encoding:chunked \r\n", "411"},
      {"Content-Length: 52428801\r\n", "413"},
      {"Content-Length: 999999999999999999999\r\n", "400"},
      {"Content-Length: 3\r\nContent-Length: 4\r\n", "400"},
      {"Content-Length: -1\r\n", "400"},
  };
  for (const auto& c : cases) {
    const std::string head =
        "POST /call/echo HTTP/1.1\r\n" + host_ + pagetest::originHeader(port_) + auth_ + c.header + "\r\n";
    // Only the beginning of a body follows: the answer may not wait for it.
    const std::string got = exchange(head + "5\r\n[1,2]\r\n");
    EXPECT_EQ(got.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.header << got.substr(0, 100);
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << c.header;
  }
  const std::string ok =
      exchange(call("echo", "[1,2]"), [](const std::string& s) { return s.find("[1,2]") != s.npos; });
  EXPECT_EQ(ok.rfind("HTTP/1.1 200", 0), 0u) << ok;

  // A client that waits for leave to send its body gets it before the body is read.
  const std::string asking = call("echo", "[3]", "Expect: 100-continue\r\n");
  const int fd = connection();
  pagetest::sendAll(fd, asking.substr(0, asking.size() - 3));
  EXPECT_EQ(pagetest::readUntil(fd, hasHead).rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u);
  pagetest::sendAll(fd, "[3]");
  EXPECT_NE(pagetest::readUntil(fd, [](const std::string& s) { return s.find("[3]") != s.npos; }).find("200 OK"),
            std::string::npos);
}

// Bodies being received count against one budget for all connections (twice the largest body),
// so slow senders cannot make the server hold many largest bodies at once; a finished body gives
// its share back.
TEST_F(HostileClientTest, BodiesBeingReceivedShareOneBudget) {
  PageServer::Options o;
  o.maxBodyBytes = 1000;
  o.requestTime = 60s;
  start(o);
  const std::string body = "[\"" + std::string(896, 'a') + "\"]";  // 900 bytes
  const std::string whole = call("echo", body);
  std::vector<int> senders;
  for (int i = 0; i < 2; ++i) {
    senders.push_back(connection());
    pagetest::sendAll(senders.back(), whole.substr(0, whole.size() - 10));
  }
  while (server_->connections() < 2) std::this_thread::sleep_for(5ms);
  const std::string refused = exchange(whole.substr(0, whole.size() - 10));
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 100);
  pagetest::sendAll(senders[0], whole.substr(whole.size() - 10));
  EXPECT_NE(
      pagetest::readUntil(senders[0], [](const std::string& s) { return s.find("aaa\"]") != s.npos; }).find("200 OK"),
      std::string::npos);
  const std::string taken = exchange(whole, [](const std::string& s) { return s.find("aaa\"]") != s.npos; });
  EXPECT_EQ(taken.rfind("HTTP/1.1 200", 0), 0u) << taken.substr(0, 100);
}

// Half-sent requests hold no worker: with every connection the limit allows held by one (and two
// workers only), a whole request on a new connection is still answered, and the connection
// count never passes the limit.
TEST_F(HostileClientTest, HalfSentRequestsHoldNoWorkerAndTheOldestGivesWay) {
  PageServer::Options o;
  o.threads = 2;
  o.requestTime = 60s;
  start(o);
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int fd = connection();
    ASSERT_GE(fd, 0);
    pagetest::sendAll(fd, "GET /main.html HTTP/1.1\r\n" + host_ + "X-Slow: ");
    slow.push_back(fd);
    // The first is to be the oldest: the server reads it before the others arrive. (Bytes that
    // arrive together are read in the order of the socket handles, which under wine is not the
    // order of the connections.)
    if (i == 0) std::this_thread::sleep_for(300ms);
  }
  while (server_->connections() < 64) std::this_thread::sleep_for(5ms);
  const std::string got = exchange("GET /app.js HTTP/1.1\r\n" + host_ + "\r\n",
                                   [](const std::string& s) { return s.find("APP") != s.npos; });
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_LE(server_->connections(), 64);
  // The oldest half-sent one made room for it: it is closed, the newest are still open.
  EXPECT_GT(testsupport::waitReadable(slow.front(), 5000), 0);
  char byte;
  EXPECT_EQ(testsupport::readSome(slow.front(), &byte, 1), 0);
  EXPECT_EQ(testsupport::waitReadable(slow.back(), 0), 0);
}

// A new connection closes an idle kept-alive one before any half-sent one.
TEST_F(HostileClientTest, IdleConnectionsGiveWayBeforeHalfSentOnes) {
  PageServer::Options o;
  o.maxConnections = 4;
  o.requestTime = 60s;
  start(o);
  const int idle = connection();
  pagetest::sendAll(idle, "GET /app.js HTTP/1.1\r\n" + host_ + "\r\n");
  ASSERT_NE(pagetest::readUntil(idle, [](const std::string& s) { return s.find("APP") != s.npos; }).find("APP"),
            std::string::npos);
  std::vector<int> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(connection());
    pagetest::sendAll(slow.back(), "GET /main.html HTTP/1.1\r\n");
  }
  while (server_->connections() < 4) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(exchange("GET /app.js HTTP/1.1\r\n" + host_ + "\r\n").rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_GT(testsupport::waitReadable(idle, 5000), 0);
  for (int fd : slow) EXPECT_EQ(testsupport::waitReadable(fd, 0), 0);
}

// A request that does not arrive whole within the request time is answered 408 and closed.
TEST_F(HostileClientTest, ARequestMustArriveWholeWithinTheRequestTime) {
  PageServer::Options o;
  o.requestTime = 200ms;
  start(o);
  for (const std::string& part :
       {"GET /main.html HTTP/1.1\r\n" + host_, call("echo", "[1,2,3]").substr(0, call("echo", "[1,2,3]").size() - 2)}) {
    const int fd = connection();
    pagetest::sendAll(fd, part);
    const std::string got = pagetest::readUntil(fd, [](const std::string&) { return false; });
    EXPECT_EQ(got.rfind("HTTP/1.1 408", 0), 0u) << part << got;
  }
}

// Three requests in one segment get three answers, in order, on the one connection.
TEST_F(HostileClientTest, PipelinedRequestsAreAllAnswered) {
  start();
  const std::string three = "GET /main.html HTTP/1.1\r\n" + host_ + "\r\n" + call("echo", "[\"second\"]") +
                            "GET /app.js HTTP/1.1\r\n" + host_ + "\r\n";
  const std::string got = exchange(three, [](const std::string& s) { return s.find("APP = 1") != s.npos; });
  EXPECT_EQ(answers(got), 3) << got;
  const std::size_t page = got.find("PAGE"), second = got.find("[\"second\"]"), script = got.find("APP = 1");
  ASSERT_NE(script, std::string::npos) << got;
  EXPECT_LT(page, second);
  EXPECT_LT(second, script);
}

// No second server takes the port while the first holds it.
TEST_F(HostileClientTest, ThePortIsBoundExclusively) {
  start();
  PageServer second(PageServer::Options{});
  EXPECT_FALSE(second.bind(port_));
  EXPECT_EQ(exchange("GET /main.html HTTP/1.1\r\n" + host_ + "\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

// Every answer, refusals included, forbids being shown in another site's frame.
TEST_F(HostileClientTest, NoAnswerMayBeFramed) {
  PageServer::Options o;
  o.requestTime = 200ms;
  start(o);
  const std::string requests[] = {
      "GET /main.html HTTP/1.1\r\n" + host_ + "\r\n",
      "GET /missing.html HTTP/1.1\r\n" + host_ + auth_ + "\r\n",
      "GET /main.html HTTP/1.1\r\nHost: attacker.example\r\n\r\n",
      call("echo", "[1]"),
      call("echo", "[1]").replace(call("echo", "[1]").find(auth_), auth_.size(), ""),  // no token
      "POST /call/echo HTTP/1.1\r\n" + host_ + "Transfer-Encoding: chunked\r\n\r\n",
      "GET /main.html HTTP/1.1\r\n",  // never whole
  };
  for (const auto& r : requests) {
    const std::string got = exchange(r);
    const std::string head = got.substr(0, got.find("\r\n\r\n")) + "\r\n";
    EXPECT_NE(head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << r << head;
    EXPECT_NE(head.find("\r\nContent-Security-Policy: frame-ancestors 'none'"), std::string::npos) << r << head;
  }
}

// Operations, the event stream and the state need the token, as the cookie named after the port
// or as the query parameter; the page's files do not.
TEST_F(HostileClientTest, OnlyTheTokenOpensTheOperations) {
  start();
  const std::string token = server_->token();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(PageServer(PageServer::Options{}).token(), token);
  const std::string origin = pagetest::originHeader(port_);
  const std::string wrong = std::string(token.size(), 'A');
  struct Case {
    std::string method, target, headers;
    int status;
  } cases[] = {
      {"POST", "/call/echo", origin, 403},
      {"POST", "/call/noSuchOperation", origin, 403},
      {"POST", "/call/echo", origin + pagetest::cookieHeader(port_, wrong), 403},
      {"POST", "/call/echo", origin + pagetest::cookieHeader(port_ + 1, token), 403},  // another port's cookie
      {"POST", "/call/echo?token=" + wrong, origin, 403},
      {"POST", "/call/echo?token=", origin, 403},
      {"GET", "/events", "", 403},
      {"GET", "/state", "", 403},
      {"GET", "/state?token=" + wrong, "", 403},
      {"POST", "/call/echo", origin + auth_, 200},
      {"POST", "/call/echo", origin + "Cookie: other=1; " + auth_.substr(8), 200},
      {"POST", "/call/echo?token=" + token, origin, 200},
      {"GET", "/state?token=" + token, "", 200},
      {"GET", "/state", auth_, 200},
      {"GET", "/main.html", "", 200},
      {"GET", "/main.html?token=" + wrong, "", 200},
      {"GET", "/app.js", "", 200},
  };
  for (const auto& c : cases) {
    auto r = pagetest::request(port_, c.method, c.target, host_ + c.headers, c.method == "POST" ? "[1]" : "");
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << c.headers;
    if (c.status == 403) {
      EXPECT_EQ(r.body.find("[1]"), std::string::npos);
    }
    EXPECT_EQ(r.head.find("Set-Cookie"), std::string::npos) << c.target;
  }
  // The page opened with the token gets the cookie and its address without the token.
  auto opened = pagetest::request(port_, "GET", "/main.html?token=" + token, host_);
  EXPECT_EQ(opened.status, 302);
  EXPECT_NE(opened.head.find("\r\nLocation: /main.html\r\n"), std::string::npos) << opened.head;
  EXPECT_NE(opened.head.find("\r\nSet-Cookie: kestrune-" + std::to_string(port_) + "=" + token +
                             "; Path=/; HttpOnly; SameSite=Strict\r\n"),
            std::string::npos)
      << opened.head;
}

// Each accepted connection sends without waiting to gather small writes (TCP_NODELAY), so an
// answer written in two pieces is not held back for the peer's delayed acknowledgement.
TEST(ConnectionGate, AcceptedSocketsSendWithoutDelay) {
  std::atomic<int> served{0}, delayed{0};
  kestrune::shell::ConnectionGate gate({}, [&](kestrune::shell::GateExchange& e) {
    if (!kestrune::shell::net::noDelay(e.socket())) ++delayed;
    ++served;
    const std::string answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
    e.write(answer.data(), answer.size());
    return true;
  });
  ASSERT_TRUE(gate.bind(0));
  std::thread running([&] { gate.run(); });
  for (int i = 0; i < 3; ++i) {
    const int fd = pagetest::connectTo(gate.port());
    pagetest::sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n");
    pagetest::readUntil(fd, [](const std::string& s) { return answers(s) == 2; });
    testsupport::closeSocket(fd);
  }
  gate.stop();
  running.join();
  EXPECT_EQ(served, 6);
  EXPECT_EQ(delayed, 0);
}

}  // namespace
