#pragma once
// A bare TCP server on 127.0.0.1 for fault tests: every connection reads one request and hands
// the socket to a behaviour that answers as badly as the test needs (garbage, a body cut short,
// bytes dripped, a huge body, silence). A behaviour that waits checks stopping() so that the
// server can end; the destructor waits for every connection.
#include "support/sockets.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrune::testing {

class RogueServer {
 public:
  // fd: the connection; request: its head as read (request line and headers).
  using Behaviour = std::function<void(RogueServer& server, int fd, const std::string& request)>;

  explicit RogueServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    fd_ = testsupport::tcpSocket();
    if (fd_ < 0 || (port_ = testsupport::bindLoopback(fd_)) < 0 || !testsupport::listenOn(fd_, 16))
      throw std::runtime_error("cannot bind the test server");
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~RogueServer() {
    stop_ = true;
    acceptor_.join();
    std::lock_guard l(mutex_);
    for (auto& t : connections_) t.join();
    testsupport::closeSocket(fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool stopping() const { return stop_; }
  size_t requests() const { return requests_; }

  // Sends all bytes; false once the peer has gone.
  static bool send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const long n = testsupport::sendSome(fd, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Sleeps in small steps; false when the server is stopping.
  bool pause(std::chrono::milliseconds length) const {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
  }

  // Common behaviours.
  static Behaviour answer(std::string bytes) {
    return [bytes](RogueServer&, int fd, const std::string&) { send(fd, bytes); };
  }
  // A whole answer with status 200 and the given body.
  static std::string ok(const std::string& body, const std::string& type = "text/html; charset=UTF-8") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      if (testsupport::waitReadable(fd_, 20) <= 0) continue;
      const int client = testsupport::acceptOne(fd_);
      if (client < 0) continue;
      std::lock_guard l(mutex_);
      connections_.emplace_back([this, client] {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
          if (stop_) break;
          if (testsupport::waitReadable(client, 20) <= 0) continue;
          const long n = testsupport::readSome(client, buffer, sizeof buffer);
          if (n <= 0) break;
          head.append(buffer, static_cast<size_t>(n));
        }
        if (head.find("\r\n\r\n") != std::string::npos) {
          ++requests_;
          behaviour_(*this, client, head);
        }
        testsupport::endConnection(client);
      });
    }
  }

  Behaviour behaviour_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> requests_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace kestrune::testing
