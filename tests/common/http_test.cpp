#include "net/http.h"

#include "rogue_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/expect_error.h"
#include "support/sockets.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace http = kestrune::http;
using kestrune::Error;
using kestrune::ErrorKind;
using kestrune::testing::RogueServer;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Fields other than the address and headers keep their defaults, so each test sets just the limit
// or rule it is about.
http::Request req(std::string url, std::vector<std::pair<std::string, std::string>> headers = {}) {
  http::Request r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return r;
}

// A cpp-httplib server on 127.0.0.1 with a few fixed routes.
class PageServer {
 public:
  PageServer() {
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<p>東京</p>", "text/html; charset=UTF-8");
    });
    server_.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    // The query added to the target lets a test tell the final address of a followed redirect from
    // a direct request for /page.
    server_.Get("/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page?from=moved"); });
    // This route redirects to itself, so a request for it ends only when the client gives up
    // following.
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Binding comes before the thread starts, so the port is already known when url() is first
    // used.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Listening blocks until the server is stopped, hence the separate thread. The constructor
    // then waits for the server to be running, so that neither a request nor the destructor's
    // stop() can come too early.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() {
    // Stopping makes the listening call return; without it the join below would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Gives a socket bound to a loopback port, with the port stored in *port, or -1 on failure. A
// negative backlog leaves it bound but not listening, while 0 or more starts listening with that
// queue length. The caller closes the returned socket.
int listeningSocket(int backlog, int* port) {
  const int fd = testsupport::tcpSocket();
  *port = testsupport::bindLoopback(fd);
  if (*port < 0) return -1;
  if (backlog >= 0 && !testsupport::listenOn(fd, backlog)) return -1;
  return fd;
}

// The error of a request that must fail with a plain kestrune::Error (not a status or connection
// error, which the sources would treat differently).
Error plainFailure(const http::Request& request) {
  try {
    http::get(request);
  } catch (const http::StatusError& e) {
    ADD_FAILURE() << "status error: " << e.message();
    return e;
  } catch (const http::UnreachableError& e) {
    ADD_FAILURE() << "connection error: " << e.message();
    return e;
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return Error(ErrorKind::internal, "no error");
}

// A bare TCP server that reads one request and then either stays silent until it is destroyed
// or closes the connection without answering.
class SilentServer {
 public:
  enum class Mode { stall, close };
  explicit SilentServer(Mode mode) {
    fd_ = listeningSocket(4, &port_);
    // The thread waits for a client in short turns rather than blocking in accept, so that it
    // notices stop_ and the destructor can join it even if no client ever connects.
    thread_ = std::thread([this, mode] {
      while (!stop_ && testsupport::waitReadable(fd_, 20) == 0) {
      }
      if (stop_) return;
      const int client = testsupport::acceptOne(fd_);
      // The request is read before any close, since closing a socket with unread data can reset
      // the connection instead of ending it in an orderly way.
      char buffer[4096];
      (void)testsupport::readSome(client, buffer, sizeof buffer);  // the request
      // Holding the connection open without a byte of answer leaves the client's own time limit as
      // the thing that ends the request.
      if (mode == Mode::stall) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      testsupport::closeSocket(client);
    });
  }
  ~SilentServer() {
    // The flag must be set before the join, as it is what ends both waiting loops. The listening
    // socket is closed only after the join, because the thread still uses it until then.
    stop_ = true;
    thread_.join();
    testsupport::closeSocket(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x?key=SECRET"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Written by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(HttpGet, AnswersAndStatusErrors) {
  PageServer server;

  const auto ok = http::get(req(server.url("/page"), {{"User-Agent", "Kestrune (user-1 x)"}}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "<p>東京</p>");
  EXPECT_EQ(ok.contentType, "text/html; charset=UTF-8");
  EXPECT_EQ(ok.url, server.url("/page"));

  // Only the given headers: no User-Agent of the client's own.
  EXPECT_EQ(http::get(req(server.url("/agent"))).body, "<none>");
  EXPECT_EQ(http::get(req(server.url("/agent"), {{"User-Agent", "UA 1"}})).body, "UA 1");

  const auto moved = http::get(req(server.url("/moved")));
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "<p>東京</p>");
  EXPECT_EQ(moved.url, server.url("/page?from=moved"));

  // The address without its query, the status and what it means.
  EXPECT_ERROR(http::get(req(server.url("/missing?acl:consumerKey=SECRET"))), ErrorKind::service,
               server.url("/missing") + " を取得できません: HTTP 404 Not Found。そのアドレスのページはありません。");
  if (const auto e = THROWN_ERROR(http::StatusError, http::get(req(server.url("/missing"))))) {
    EXPECT_EQ(e->status(), 404);
  }

  http::Request noFollow = req(server.url("/moved"));
  noFollow.followRedirects = false;
  if (const auto e = THROWN_ERROR(http::StatusError, http::get(noFollow))) {
    EXPECT_EQ(e->status(), 302);
  }
}

// Redirects that never end are told as such, naming the address without its query.
TEST(HttpLimits, RedirectLoopsAndEndlessRedirectsAreRedirectErrors) {
  PageServer server;
  EXPECT_ERROR(http::get(req(server.url("/loop?acl:consumerKey=SECRET1"))), ErrorKind::service,
               "リダイレクトが循環しています: " + server.url("/loop") + " -> " + server.url("/loop"));

  // A loop through two addresses, and a chain that only ever goes on (/n/1 -> /n/2 -> ...).
  RogueServer rogue([](RogueServer& self, int fd, const std::string& request) {
    const std::string target = request.substr(4, request.find(' ', 4) - 4);
    std::string next = target == "/a" ? "/b" : target == "/b" ? "/a" : "/n/" + std::to_string(self.requests());
    RogueServer::send(fd,
                      "HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  EXPECT_ERROR(http::get(req(rogue.url("/a"))), ErrorKind::service,
               "リダイレクトが循環しています: " + rogue.url("/b") + " -> " + rogue.url("/a"));
  EXPECT_ERROR(http::get(req(rogue.url("/n/0?k=SECRET1"))), ErrorKind::service,
               "リダイレクトが多すぎます (30 回): " + rogue.url("/n/0"));
}

TEST(HttpGet, RefusedConnectionIsUnreachable) {
  int port = 0;
  const int fd = listeningSocket(-1, &port);  // bound, never listening: connections are refused
  ASSERT_GE(fd, 0);
  const auto e = THROWN_ERROR(http::UnreachableError,
                              http::get(req("http://127.0.0.1:" + std::to_string(port) + "/x?acl:consumerKey=SECRET")));
  if (e) {
    EXPECT_EQ(e->kind(), ErrorKind::network);
    EXPECT_TRUE(e->retryable());
    // Where, what failed and what to do, in words (not the HTTP library's).
    EXPECT_EQ(
        e->message(),
        "http://127.0.0.1:" + std::to_string(port) +
            " に接続できません (接続を拒否されたか、届きません)。アドレスとインターネットへの接続を確かめてください。");
    EXPECT_EQ(e->reason(), e->message());
  }
  testsupport::closeSocket(fd);
}

TEST(HttpGet, AddressesThatCannotBeRightFailWithoutRetry) {
  // A label longer than 63 characters: the look-up fails on this machine, before any query is sent.
  const std::string host = std::string(70, 'a') + ".invalid";
  if (const auto e = THROWN_ERROR(http::UnreachableError, http::get(req("http://" + host + "/x?k=SECRET")))) {
    EXPECT_FALSE(e->retryable());
    EXPECT_EQ(
        e->message(),
        "http://" + host +
            ":80 のホスト名が見つかりません。設定のアドレスのつづりと、インターネットへの接続を確かめてください。");
  }
  for (const std::string address : {"127.0.0.1:1/x", "example.invalid/x", "ftp://127.0.0.1/x"}) {
    const Error e = plainFailure(req(address));
    EXPECT_EQ(e.kind(), ErrorKind::input) << address;
    EXPECT_THAT(e.message(), HasSubstr("アドレスが http:// か https:// で始まっていません: " + address)) << address;
  }
}

TEST(HttpGet, FailuresAfterTheRequestWasSentAreNotUnreachable) {
  {
    SilentServer server(SilentServer::Mode::stall);
    http::Request request = req(server.url());
    request.timeoutSeconds = 1;
    const Error e = plainFailure(request);
    EXPECT_EQ(e.kind(), ErrorKind::network);
    EXPECT_THAT(e.message(), Not(HasSubstr("SECRET")));
  }
  {
    SilentServer server(SilentServer::Mode::close);
    const Error e = plainFailure(req(server.url()));
    EXPECT_EQ(e.kind(), ErrorKind::network);
    EXPECT_THAT(e.message(), Not(HasSubstr("SECRET")));
  }
}

TEST(HttpGet, TimeOutWhileConnectingIsUnreachable) {
  // A listening socket whose accept queue is full drops new connection attempts, so the
  // connection never completes.
  int port = 0;
  const int fd = listeningSocket(0, &port);
  ASSERT_GE(fd, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int c = testsupport::tcpSocket(/*nonBlocking=*/true);
    (void)testsupport::connectLoopback(c, port);
    fillers.push_back(c);
  }
  http::Request request = req("http://127.0.0.1:" + std::to_string(port) + "/");
  request.timeoutSeconds = 0.5;
  EXPECT_THROW(http::get(request), http::UnreachableError);
  for (int c : fillers) testsupport::closeSocket(c);
  testsupport::closeSocket(fd);
}

TEST(HttpGet, BadAddresses) {
  EXPECT_ERROR(http::get(req("ftp://127.0.0.1/file?key=SECRET")), ErrorKind::input,
               AllOf(HasSubstr("ftp://127.0.0.1/file"), Not(HasSubstr("SECRET"))));
}

// ---- Limits of an answer, redirect policy, answers that are not HTTP ----

using namespace std::chrono_literals;

TEST(HttpLimits, ABodyPastTheLimitFailsAtOnceNamingTheLimitAndTheAddress) {
  // With a length announced, and without one (the body simply runs on).
  RogueServer announced(RogueServer::answer(RogueServer::ok(std::string(4096, 'a'))));
  RogueServer unannounced([](RogueServer& server, int fd, const std::string&) {
    if (!RogueServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")) return;
    const std::string chunk(64 * 1024, 'a');
    for (int i = 0; i < 1024 && !server.stopping(); ++i)  // up to 64 MB
      if (!RogueServer::send(fd, chunk)) return;
  });
  for (RogueServer* server : {&announced, &unannounced}) {
    http::Request request = req(server->url("/big?acl:consumerKey=SECRET"));
    request.maxBodyBytes = 2048;
    const Error e = plainFailure(request);
    EXPECT_EQ(e.kind(), ErrorKind::service);
    EXPECT_NE(e.message().find("2 KB"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find(server->url("/big")), std::string::npos) << e.message();
    EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
    EXPECT_EQ(server->requests(), 1u);
  }
  // A body of exactly the limit is whole.
  http::Request exact = req(announced.url("/exact"));
  exact.maxBodyBytes = 4096;
  EXPECT_EQ(http::get(exact).body.size(), 4096u);
}

TEST(HttpLimits, ADrippingAnswerFailsOnItsRateAndALongOneOnTheDeadline) {
  // 10 bytes every 100 ms: 100 bytes a second.
  auto drip = [](RogueServer& server, int fd, const std::string&) {
    if (!RogueServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n")) return;
    while (server.pause(100ms))
      if (!RogueServer::send(fd, std::string(10, 'x'))) return;
  };
  RogueServer server(drip);

  http::Request slow = req(server.url("/drip?k=SECRET"));
  slow.timeoutSeconds = 1;
  slow.minBytesPerSecond = 1000;
  Error e = plainFailure(slow);
  EXPECT_EQ(e.kind(), ErrorKind::network);
  EXPECT_NE(e.message().find("遅すぎます"), std::string::npos) << e.message();
  EXPECT_NE(e.message().find(server.url("/drip")), std::string::npos) << e.message();
  EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();

  http::Request longOne = req(server.url("/drip?k=SECRET"));
  longOne.timeoutSeconds = 5;
  longOne.minBytesPerSecond = 10;
  longOne.deadlineSeconds = 1;
  const auto started = std::chrono::steady_clock::now();
  e = plainFailure(longOne);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_EQ(e.kind(), ErrorKind::network);
  EXPECT_NE(e.message().find("1 秒以内"), std::string::npos) << e.message();
  EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
}

// The deadline is the whole request's: each of these redirects comes well within it, the chain of
// them does not.
TEST(HttpLimits, TheDeadlineCoversEveryRedirect) {
  // /n/0 -> /n/1 -> ... -> /n/5, which answers; each answer takes 250 ms.
  RogueServer chain([](RogueServer& self, int fd, const std::string& request) {
    if (!self.pause(250ms)) return;
    const int hop = request[7] - '0';  // "GET /n/K"
    if (hop == 5) {
      RogueServer::send(fd, RogueServer::ok("end"));
      return;
    }
    RogueServer::send(fd, "HTTP/1.1 302 Found\r\nLocation: /n/" + std::to_string(hop + 1) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  http::Request unbounded = req(chain.url("/n/0"));
  EXPECT_EQ(http::get(unbounded).body, "end");

  http::Request bounded = req(chain.url("/n/0?k=SECRET"));
  bounded.deadlineSeconds = 1;
  EXPECT_ERROR(http::get(bounded), ErrorKind::network,
               AllOf(HasSubstr("1 秒以内に終わりませんでした"), Not(HasSubstr("SECRET"))));
}

TEST(HttpLimits, RedirectsOffTheOriginOrToAnotherSchemeAreRefused) {
  RogueServer target(RogueServer::answer(RogueServer::ok("elsewhere")));
  auto redirectTo = [](std::string location) {
    return RogueServer::answer("HTTP/1.1 302 Found\r\nLocation: " + location +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  };
  RogueServer toOtherPort(redirectTo(target.url("/x?acl:consumerKey=SECRET")));
  RogueServer toFile(redirectTo("file:///etc/passwd"));

  // Another port on the same host is another origin.
  http::Request sameOrigin = req(toOtherPort.url("/start?acl:consumerKey=SECRET"));
  sameOrigin.sameOriginRedirectsOnly = true;
  Error e = plainFailure(sameOrigin);
  EXPECT_EQ(e.kind(), ErrorKind::service);
  EXPECT_NE(e.message().find(toOtherPort.url("/start")), std::string::npos) << e.message();
  EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
  EXPECT_EQ(target.requests(), 0u);
  // Without the rule the same redirect is followed.
  EXPECT_EQ(http::get(req(toOtherPort.url("/start"))).body, "elsewhere");

  for (bool rule : {false, true}) {
    http::Request file = req(toFile.url("/start?k=SECRET"));
    file.sameOriginRedirectsOnly = rule;
    e = plainFailure(file);
    EXPECT_EQ(e.kind(), ErrorKind::service);
    EXPECT_NE(e.message().find("file:///etc/passwd"), std::string::npos) << e.message();
    EXPECT_EQ(e.message().find("不正な URL"), std::string::npos) << e.message();
  }
}

// Answers whose head or encoding the client must not take as they come.
TEST(HttpLimits, HeaderFloodsAndContentEncodings) {
  // Header lines without end: the request stops at the bound, long before the flood is sent.
  RogueServer flood([](RogueServer&, int fd, const std::string&) {
    if (!RogueServer::send(fd, "HTTP/1.1 200 OK\r\n")) return;
    const std::string line = "X-Pad: " + std::string(1000, 'a') + "\r\n";
    for (int i = 0; i < 50 * 1000; ++i)
      if (!RogueServer::send(fd, line)) return;
  });
  EXPECT_ERROR(http::get(req(flood.url("/x?k=SECRET1"))), ErrorKind::service,
               "サーバーの応答が大きすぎます (ヘッダーが上限 256 KB を超えました): " + flood.url("/x"));

  const std::string text = "<p>東京</p>";
  const std::string gzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x29\xb0\x7b\x36\x77\xe3\x93\x5d\x6b\x6c\xf4\x0b"
      "\xec\x00\xc7\x1f\x40\x49\x0d\x00\x00\x00",
      33);
  const std::string deflate("\x78\x9c\xb3\x29\xb0\x7b\x36\x77\xe3\x93\x5d\x6b\x6c\xf4\x0b\xec\x00\x2f\x9b\x06\x82", 21);
  auto encoded = [](const std::string& encoding, const std::string& body) {
    return RogueServer::answer(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Encoding: " + encoding +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  };
  std::string asked;
  RogueServer gzipped([&](RogueServer& self, int fd, const std::string& request) {
    asked = request;
    encoded("gzip", gzip)(self, fd, request);
  });
  RogueServer deflated(encoded("deflate", deflate));
  // Decoded where curl is built with zlib; elsewhere (the Windows build) refused by name.
  if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_LIBZ) {
    EXPECT_EQ(http::get(req(gzipped.url("/x"))).body, text);
    EXPECT_EQ(http::get(req(deflated.url("/x"))).body, text);
  } else {
    EXPECT_ERROR(http::get(req(gzipped.url("/x"))), ErrorKind::service, HasSubstr("Content-Encoding: gzip"));
    EXPECT_ERROR(http::get(req(deflated.url("/x"))), ErrorKind::service, HasSubstr("Content-Encoding: deflate"));
  }
  // Compression is taken, not asked for: no header beyond the given ones.
  EXPECT_THAT(asked, Not(HasSubstr("Accept-Encoding"))) << asked;

  RogueServer unknown(encoded("x-squeeze", "zzzz"));
  const Error e = plainFailure(req(unknown.url("/x?k=SECRET1")));
  EXPECT_EQ(e.kind(), ErrorKind::service);
  EXPECT_THAT(e.message(),
              AllOf(HasSubstr("Content-Encoding: x-squeeze"), HasSubstr(unknown.url("/x")), Not(HasSubstr("SECRET1"))));
}

// What the server says back (its reason phrase, a header in a message) never shows the query that
// carried the key, whole or value by value, escaped or not.
TEST(HttpLimits, ServerTextsAreScrubbedOfTheQuery) {
  RogueServer echo([](RogueServer&, int fd, const std::string& request) {
    const std::string target = request.substr(4, request.find(' ', 4) - 4);
    std::string decoded = target;
    for (size_t p; (p = decoded.find("%3a")) != std::string::npos;) decoded.replace(p, 3, ":");
    RogueServer::send(fd, "HTTP/1.1 403 Forbidden " + target + " key=" + target.substr(target.find("key=") + 4) + " (" +
                              decoded + ")\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  const std::string key(64, 'f');
  const auto e = THROWN_ERROR(
      http::StatusError,
      http::get(req(echo.url("/odpt:Railway?acl:consumerKey=" + key + "&odpt:operator=odpt.Operator%3aX"))));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status(), 403);
  EXPECT_THAT(e->message(), AllOf(HasSubstr("HTTP 403 Forbidden /odpt:Railway"), Not(HasSubstr(key)),
                                  Not(HasSubstr("odpt.Operator:X")), Not(HasSubstr("odpt.Operator%3aX"))));
}

// A user name or password in an address would be sent as an Authorization header: no request.
TEST(HttpLimits, AnAddressWithUserInfoIsNeverRequested) {
  RogueServer server(RogueServer::answer(RogueServer::ok("x")));
  for (const std::string& address :
       {"http://user:SECRET1@127.0.0.1:" + std::to_string(server.port()) + "/x",
        "http://127.0.0.1:" + std::to_string(server.port()) + "@127.0.0.1:" + std::to_string(server.port()) + "/x"}) {
    const Error e = plainFailure(req(address));
    EXPECT_EQ(e.kind(), ErrorKind::input);
    EXPECT_THAT(e.message(), AllOf(HasSubstr("利用者情報"), Not(HasSubstr("SECRET1")))) << e.message();
  }
  // Nor after a redirect.
  RogueServer redirect(
      RogueServer::answer("HTTP/1.1 302 Found\r\nLocation: " + server.url("/y").replace(7, 0, "u:SECRET1@") +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  EXPECT_ERROR(http::get(req(redirect.url("/x"))), ErrorKind::input, Not(HasSubstr("SECRET1")));
  EXPECT_EQ(server.requests(), 0u);
}

TEST(HttpLimits, AnAnswerThatIsNotHttpIsToldAsSuch) {
  RogueServer garbage(RogueServer::answer("SSH-2.0-OpenSSH_9.2\r\nnonsense\r\n"));
  const Error e = plainFailure(req(garbage.url("/x?k=SECRET")));
  EXPECT_EQ(e.kind(), ErrorKind::service);
  EXPECT_NE(e.message().find("HTTP ではありません"), std::string::npos) << e.message();
  EXPECT_NE(e.message().find(garbage.url("/x")), std::string::npos) << e.message();
  EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
}

}  // namespace
