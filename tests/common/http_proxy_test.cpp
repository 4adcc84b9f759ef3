// The system's proxy setting reaches every request: Linux's proxy variables, Windows' Internet
// settings (read by the program itself, since libcurl does not read them).
#include "net/http.h"
#include "proxy_setting.h"

#include <gtest/gtest.h>

#include "support/sockets.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http = kestrune::http;

namespace {

// A proxy on 127.0.0.1 that answers every request itself, "via proxy", and keeps the request lines.
class RecordingProxy {
 public:
  RecordingProxy() {
    fd_ = testsupport::tcpSocket();
    port_ = testsupport::bindLoopback(fd_);
    testsupport::listenOn(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = testsupport::acceptOne(fd_);
        if (c < 0) return;
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && testsupport::waitReadable(c, 5000) > 0) {
          const long n = testsupport::readSome(c, buf, sizeof buf);
          if (n <= 0) break;
          head.append(buf, static_cast<size_t>(n));
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(head.substr(0, head.find("\r\n")));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy";
        testsupport::sendSome(c, answer.data(), answer.size());
        testsupport::closeSocket(c);
      }
    });
  }
  ~RecordingProxy() {
    testsupport::stopListening(fd_);
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

http::Request req(const std::string& url) {
  http::Request r;
  r.url = url;
  r.timeoutSeconds = 5;
  return r;
}

TEST(HttpProxy, TheSystemProxyCarriesRequestsExceptForHostsListedAsDirect) {
  RecordingProxy proxy;
  kestrune::testing::ProxySetting setting(proxy.address(), {"direct.kestrune.invalid"});

  const http::Response r = http::get(req("http://through.kestrune.invalid/timetable?date=20201001"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "via proxy");
  EXPECT_EQ(proxy.lines(),
            std::vector<std::string>{"GET http://through.kestrune.invalid/timetable?date=20201001 HTTP/1.1"});

  // A host on the direct list is looked up itself (and, being unknown, cannot be reached).
  EXPECT_THROW(http::get(req("http://direct.kestrune.invalid/")), http::UnreachableError);
  EXPECT_EQ(proxy.lines().size(), 1u);
}

}  // namespace
