#include "common/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/sockets.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace http = kestrune::http;
using kestrune::Error;

namespace {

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
      res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>",
                      "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/page?from=moved");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

int listeningSocket(int backlog, int* port) {
  const int fd = testsupport::tcpSocket();
  *port = testsupport::bindLoopback(fd);
  if (*port < 0) return -1;
  if (backlog >= 0 && !testsupport::listenOn(fd, backlog)) return -1;
  return fd;
}

// A bare TCP server that reads one request and then either stays silent until it is destroyed
// or closes the connection without answering.
class SilentServer {
 public:
  enum class Mode { stall, close };
  explicit SilentServer(Mode mode) {
    fd_ = listeningSocket(4, &port_);
    thread_ = std::thread([this, mode] {
      while (!stop_ && testsupport::waitReadable(fd_, 20) == 0) {
      }
      if (stop_) return;
      const int client = testsupport::acceptOne(fd_);
      char buffer[4096];
      (void)testsupport::readSome(client, buffer, sizeof buffer);  // the request
      if (mode == Mode::stall) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      testsupport::closeSocket(client);
    });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
    testsupport::closeSocket(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x?key=SECRET"; }

 private:
  int fd_ = -1;
  int port_ = 0;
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

  try {
    http::get(req(server.url("/missing?acl:consumerKey=SECRET")));
    FAIL() << "no error";
  } catch (const http::StatusError& e) {
    EXPECT_EQ(e.status(), 404);
    EXPECT_EQ(e.kind(), "HTTPError");
    EXPECT_EQ(e.message(), "HTTP Error 404: Not Found");
  }

  http::Request noFollow = req(server.url("/moved"));
  noFollow.followRedirects = false;
  try {
    http::get(noFollow);
    FAIL() << "no error";
  } catch (const http::StatusError& e) {
    EXPECT_EQ(e.status(), 302);
  }
  try {
    http::get(req(server.url("/loop")));
    FAIL() << "no error";
  } catch (const http::StatusError& e) {
    EXPECT_EQ(e.status(), 302);
  }
}

TEST(HttpGet, RefusedConnectionIsAConnectionError) {
  int port = 0;
  const int fd = listeningSocket(-1, &port);  // bound, never listening: connections are refused
  ASSERT_GE(fd, 0);
  try {
    http::get(req("http://127.0.0.1:" + std::to_string(port) + "/x?acl:consumerKey=SECRET"));
    FAIL() << "no error";
  } catch (const http::ConnectionError& e) {
    EXPECT_EQ(e.kind(), "URLError");
    EXPECT_FALSE(e.reason().empty());
    EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
  }
  testsupport::closeSocket(fd);
}

TEST(HttpGet, FailuresAfterTheRequestWasSentAreNotConnectionErrors) {
  {
    SilentServer server(SilentServer::Mode::stall);
    http::Request request = req(server.url());
    request.timeoutSeconds = 1;
    try {
      http::get(request);
      FAIL() << "no error";
    } catch (const http::ConnectionError& e) {
      FAIL() << "connection error: " << e.message();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "TimeoutError");
      EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
    }
  }
  {
    SilentServer server(SilentServer::Mode::close);
    try {
      http::get(req(server.url()));
      FAIL() << "no error";
    } catch (const http::ConnectionError& e) {
      FAIL() << "connection error: " << e.message();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "RemoteDisconnected");
      EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
    }
  }
}

TEST(HttpGet, TimeOutWhileConnectingIsAConnectionError) {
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
  EXPECT_THROW(http::get(request), http::ConnectionError);
  for (int c : fillers) testsupport::closeSocket(c);
  testsupport::closeSocket(fd);
}

TEST(HttpGet, BadAddresses) {
  try {
    http::get(req("ftp://127.0.0.1/file?key=SECRET"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "ValueError");
    EXPECT_NE(e.message().find("ftp://127.0.0.1/file"), std::string::npos) << e.message();
    EXPECT_EQ(e.message().find("SECRET"), std::string::npos) << e.message();
  }
  EXPECT_EQ(http::withoutQuery("a https://h/p?k=1#f b 'http://x/y?z' c?d"), "a https://h/p b 'http://x/y' c?d");
}

}  // namespace
